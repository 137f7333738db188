/*
 * Qt Test slots for the report commands; snapshotNamesAndStatus_data supplies the rows for
 * snapshotNamesAndStatus.
 */
#pragma once

#include <QObject>

namespace kestavon {

class ReportCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void tlmReportCopiesTheCellsAsShown();
  void csvHeaderTakesTheCaptionsAsShown();
  void snapshotNamesAndStatus_data();
  void snapshotNamesAndStatus();
  void snapshotPngIsPalettedWithTransparentGrey();
};

}  // namespace kestavon
