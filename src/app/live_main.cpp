// kestavon-live: kestavon with the live session (Qt Core and Network, no
// window). kestavon starts it for --connect, with the same arguments; run on
// its own it takes them just the same.
#include "app/command_line_main.h"
#include "app/live_run.h"

int main(int argc, char** argv) { return kestavon::CommandLineMain(argc, argv, {.live = &kestavon::RunLive}); }
