/*
 * Drives the report commands (RunWriteTlm, RunWriteCsv, RunSaveSnapshot) against a TestForm
 * wrapped in RecordingControls, then checks the recorded statuses, the form's status text and the
 * files written. Each test gets its own QTemporaryDir and form, so no state carries over between
 * tests. ReadPngChunks parses the saved snapshot directly, so the PNG's colour type, palette size
 * and transparency can be checked as stored.
 */
#include "report_commands_test.h"

#include <QDataStream>
#include <QImage>
#include <QTest>

#include "test_form.h"

namespace kestavon {
namespace {

using testing::Bytes;
using testing::ReadAll;
using testing::RecordingControls;
using testing::TestForm;

// Defaults mark chunks that were never seen: colourType -1 means no IHDR, and paletteEntries 0
// means no PLTE.
struct PngChunks {
  quint32 width = 0;
  quint32 height = 0;
  int bitDepth = 0;
  int colourType = -1;
  int paletteEntries = 0;
  QByteArray transparency;
};

// Walks the chunks of a PNG file: what the image header, palette and
// transparency chunks say.
PngChunks ReadPngChunks(const QByteArray& png) {
  PngChunks chunks;
  // Anything without the 8-byte PNG signature comes back with the defaults, so the colour-type
  // compare fails.
  if (!png.startsWith("\x89PNG\r\n\x1a\n")) return chunks;
  QDataStream in(png);
  in.setByteOrder(QDataStream::BigEndian);
  in.skipRawData(8);
  // Each chunk is a big-endian 4-byte length, a 4-byte type, the data, then a 4-byte CRC.
  while (!in.atEnd()) {
    quint32 length = 0;
    QByteArray type(4, '\0');
    in >> length;
    in.readRawData(type.data(), 4);
    QByteArray data(static_cast<qsizetype>(length), '\0');
    // A truncated chunk ends the walk, keeping whatever earlier chunks set.
    if (in.readRawData(data.data(), static_cast<int>(length)) != static_cast<int>(length)) break;
    in.skipRawData(4);  // CRC
    if (type == "IHDR") {
      QDataStream header(data);
      header.setByteOrder(QDataStream::BigEndian);
      quint8 depth = 0;
      quint8 colour = 0;
      // IHDR starts with 4-byte width and height, then one byte each for bit depth and colour
      // type; the rest of the header is ignored.
      header >> chunks.width >> chunks.height >> depth >> colour;
      chunks.bitDepth = depth;
      chunks.colourType = colour;
    } else if (type == "PLTE") {
      // Palette entries are 3 bytes each; a 768-byte PLTE gives 256.
      chunks.paletteEntries = static_cast<int>(length / 3);
    } else if (type == "tRNS") {
      // For an indexed image this holds one alpha byte per palette entry; a zero byte means a
      // fully transparent entry.
      chunks.transparency = data;
    }
  }
  return chunks;
}

}  // namespace

void ReportCommandsTest::tlmReportCopiesTheCellsAsShown() {
  QTemporaryDir dir;
  TestForm form;
  RecordingControls controls(form);
  ChannelGrid grid = ClearedGrid();
  grid[0].value = "8.75";
  grid[1].value = "-123456789.50";  // wider than its column
  grid[1].unit = "\xB0/s";          // Windows-1252, as the report is

  // An empty input name writes nothing and only reports the missing input.
  RunWriteTlm(controls, "", {}, grid);
  QCOMPARE(controls.statuses, QStringList{QStringLiteral("no input file")});

  const QString capture = dir.filePath(QStringLiteral("pass1.kss"));
  RunWriteTlm(controls, Bytes(capture), {}, grid);
  // The report takes the capture's folder and base name with the .tlm suffix.
  const QString report = dir.filePath(QStringLiteral("pass1.tlm"));
  QCOMPARE(form.status->text(), report + QStringLiteral(" has been written"));
  const QList<QByteArray> lines = ReadAll(report).split('\n');
  // Splitting 15 CR LF-ended lines on '\n' leaves a 16th, empty part.
  QCOMPARE(lines.size(), 16);  // 15 lines, each ended by CR LF
  // The overlong value is copied whole rather than cut or rounded, and the 0xB0 unit byte passes
  // through unchanged.
  QCOMPARE(lines[3], QByteArray("Gyro X                          8.75      d/s        |  "
                                "Gyro Y                          -123456789.50\xB0/s     \r"));
  // An empty value still leaves the unit in its own column.
  QCOMPARE(lines[4].mid(0, 52), QByteArray("Gyro Z                                    d/s       "));
}

void ReportCommandsTest::csvHeaderTakesTheCaptionsAsShown() {
  QTemporaryDir dir;
  TestForm form;
  RecordingControls controls(form);
  form.form->findChild<QRadioButton*>(QStringLiteral("Option1(0)"))->setText(QStringLiteral("Gyro °X"));
  TelemetryState state;
  state.SensorCount = 1;
  state.SensorRecs.slot(1).Values[0] = 1.5;
  // With ',' as the decimal separator, 1.5 is written "1,50" and fields are separated by ';'.
  const RegionalForms comma("%d.%m.%Y", "%H:%M:%S", ',');

  RunWriteCsv(controls, Bytes(dir.filePath(QStringLiteral("pass1.kss"))), {}, state, comma);

  const QString csv = dir.filePath(QStringLiteral("pass1.csv"));
  QCOMPARE(form.status->text(), csv + QStringLiteral(" has been written"));
  const QList<QByteArray> lines = ReadAll(csv).split('\n');
  // The parts are the header, one data row, and the empty part after the final newline.
  QCOMPARE(lines.size(), 3);
  QVERIFY(lines[0].startsWith("Gyro \xB0X;Gyro Y;"));
  QVERIFY(lines[0].endsWith("5V Curr ;Bat Curr;Bat Volt;Bat Temp;\r"));
  QVERIFY(lines[1].startsWith("1,50;0,00;"));
}

void ReportCommandsTest::snapshotNamesAndStatus_data() {
  // Paths are relative to a fresh folder; "pics/" and "caps/" exist in it.
  QTest::addColumn<QString>("currentFile");
  QTest::addColumn<QString>("imagePath");
  QTest::addColumn<QStringList>("statuses");
  QTest::addColumn<QString>("png");

  const QString saved = QStringLiteral("pics/kestavon_pass1.bmp saved");
  const QString converted = QStringLiteral("pics/kestavon_pass1.png converted and saved");
  // The image name is "kestavon_" plus the input's base name.
  QTest::newRow("capture") << "caps/pass1.kss" << "pics/" << QStringList{saved, converted}
                           << "pics/kestavon_pass1.png";
  // An input already starting with "kestavon_" does not get the prefix twice.
  QTest::newRow("prefix not doubled") << "caps/kestavon_pass1.kss" << "pics/"
                                      << QStringList{saved, converted} << "pics/kestavon_pass1.png";
  QTest::newRow("server log") << "caps/day1.log" << "pics/"
                              << QStringList{"pics/kestavon_day1.bmp saved",
                                             "pics/kestavon_day1.png converted and saved"}
                              << "pics/kestavon_day1.png";
  // With no input, the base name is empty.
  QTest::newRow("no input file yet") << "" << "pics/"
                                     << QStringList{"pics/kestavon_.bmp saved",
                                                    "pics/kestavon_.png converted and saved"}
                                     << "pics/kestavon_.png";
  // A failed BMP write reports the system error and stops before any PNG.
  QTest::newRow("missing image folder") << "caps/pass1.kss" << "nowhere/"
                                        << QStringList{"nowhere/kestavon_pass1.bmp could not be written: No such file or directory"}
                                        << "";
  // The command refuses to overwrite the input when the target BMP would be the input itself.
  QTest::newRow("image would replace the input")
      << "pics/kestavon_x.bmp" << "pics/"
      << QStringList{"pics/kestavon_x.bmp is the input file and was not overwritten"} << "";
}

void ReportCommandsTest::snapshotNamesAndStatus() {
  QFETCH(QString, currentFile);
  QFETCH(QString, imagePath);
  QFETCH(QStringList, statuses);
  QFETCH(QString, png);
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  QDir(root).mkpath(QStringLiteral("pics"));
  QDir(root).mkpath(QStringLiteral("caps"));
  // An empty currentFile means no input file exists or is passed.
  const QString input = currentFile.isEmpty() ? QString() : root + currentFile;
  if (!input.isEmpty()) {
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("capture bytes");
  }
  TestForm form;
  RecordingControls controls(form);

  RunSaveSnapshot(controls, Bytes(input), {Bytes(input)}, Bytes(root + imagePath));

  // Rows hold relative paths; recorded statuses are absolute.
  for (QString& status : statuses) status.prepend(root);
  QCOMPARE(controls.statuses, statuses);
  // Widgets hidden while the window is copied must be shown again afterwards.
  QVERIFY(!form.check->isHidden());
  QVERIFY(!form.button->isHidden());
  if (!input.isEmpty()) QCOMPARE(ReadAll(input), QByteArray("capture bytes"));
  // No BMP is left behind; the PNG is there exactly when it was announced.
  QStringList images = QDir(root + QStringLiteral("pics")).entryList({QStringLiteral("kestavon_*")});
  // In the overwrite row the input itself is a kestavon_ BMP in pics, so it is left out of the
  // comparison.
  if (input.endsWith(QStringLiteral(".bmp"))) images.removeAll(QFileInfo(input).fileName());
  QCOMPARE(images, png.isEmpty() ? QStringList() : QStringList{QFileInfo(png).fileName()});
}

void ReportCommandsTest::snapshotPngIsPalettedWithTransparentGrey() {
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  TestForm form;
  RecordingControls controls(form);
  // The prefix is already present, so the PNG is kestavon_pass1.png.
  const std::string capture = Bytes(root + QStringLiteral("kestavon_pass1.kss"));

  RunSaveSnapshot(controls, capture, {capture}, Bytes(root));

  const QString pngPath = root + QStringLiteral("kestavon_pass1.png");
  const QByteArray png = ReadAll(pngPath);
  const PngChunks chunks = ReadPngChunks(png);
  QCOMPARE(chunks.width, quint32(look::kClientWidth));
  QCOMPARE(chunks.height, quint32(look::kClientHeight));
  // PNG colour type 3 is indexed colour.
  QCOMPARE(chunks.colourType, 3);  // palette
  QVERIFY(chunks.paletteEntries >= 2 && chunks.paletteEntries <= 256);
  // At least one palette entry is fully transparent.
  QVERIFY(chunks.transparency.contains('\0'));
  QVERIFY(!QFile::exists(root + QStringLiteral("kestavon_pass1.bmp")));

  const QImage image(pngPath);
  QCOMPARE(image.size(), QSize(look::kClientWidth, look::kClientHeight));
  QCOMPARE(qAlpha(image.pixel(2, 2)), 0);  // the window grey
  // "B" was hidden while the window was copied: only grey where it stands.
  const QRect check = TestForm::kCheckPlace;
  // Every third pixel is sampled across the check box's place.
  for (int y = check.top(); y <= check.bottom(); y += 3) {
    for (int x = check.left(); x <= check.right(); x += 3) QCOMPARE(qAlpha(image.pixel(x, y)), 0);
  }
  // Non-grey colours stay opaque and exact.
  QCOMPARE(image.pixel(TestForm::kRedPlace.center()), qRgb(255, 0, 0));

  // The snapshot leaves the input's name alone: a report written afterwards
  // still goes next to kestavon_pass1.kss under that name.
  RunWriteTlm(controls, capture, {capture}, ClearedGrid());
  QVERIFY(QFile::exists(root + QStringLiteral("kestavon_pass1.tlm")));
}

}  // namespace kestavon
