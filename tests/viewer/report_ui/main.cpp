// One executable for the two test classes, run on the offscreen platform.
#include <QApplication>
#include <QTest>

#include "report_commands_test.h"
#include "snapshot_png_test.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int status = 0;
  {
    kestavon::ReportCommandsTest test;
    status |= QTest::qExec(&test, argc, argv);
  }
  {
    kestavon::SnapshotPngTest test;
    status |= QTest::qExec(&test, argc, argv);
  }
  return status;
}
