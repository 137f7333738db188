/*
 * Qt test slots for the snapshot PNG, where each _data slot supplies rows to the slot of the same
 * name.
 */
#pragma once

#include <QObject>

namespace kestavon {

class SnapshotPngTest : public QObject {
  Q_OBJECT

 private slots:
  void paletteKeepsColoursAndHidesTheGrey_data();
  void paletteKeepsColoursAndHidesTheGrey();
  void manyColouredWindowKeepsItsOwnColours();
  void failedConversionKeepsTheBmp();
};

}  // namespace kestavon
