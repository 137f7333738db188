// kestavon: the command line. Exports run here with the core libraries
// alone, without Qt; a window is the separate program kestavon-viewer and a
// live session the program kestavon-live, either started in this process's
// place, so that an export never loads the libraries they need.
#include "app/command_line_main.h"

int main(int argc, char** argv) { return kestavon::CommandLineMain(argc, argv, {}); }
