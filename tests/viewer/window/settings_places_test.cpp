// Where the window finds its settings and puts its snapshots on this machine:
// the user's conf.ini when the program has none, and the pictures folder the
// desktop names.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "form_fixture.h"
#include "viewer/window/settings_places.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
 public:
  // Before overwriting, this records the old value and whether the variable was set at all, so an
  // unset variable is later removed rather than set to empty.
  void Set(const char* name, const QByteArray& value) {
    saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv(name, value);
  }
  // Restoring runs newest first, so a name Set more than once ends with its oldest saved state,
  // the one from before the test.
  ~EnvironmentOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet) {
        qputenv(it->name, it->value);
      } else {
        qunsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    // Only the pointer is kept, so the name must stay valid until the destructor runs; the tests
    // pass string literals.
    const char* name;
    QByteArray value;
    bool wasSet;
  };
  std::vector<Saved> saved_;
};

// Parent folders are made first. On failure, QVERIFY returns from this helper only, and the
// calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class SettingsPlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void picturesFolderFollowsTheDesktop_data();
  void picturesFolderFollowsTheDesktop();
  void programFolderWritableIsAsked();
  void snapshotsLeaveInstalledFoldersAlone_data();
  void snapshotsLeaveInstalledFoldersAlone();
  void windowReadsTheUserFileWhenTheProgramHasNone();
  void windowPrefersTheFileBesideTheProgram();
};

// The two rows with nothing made expect the home folder itself, even when user-dirs.dirs names a
// folder that does not exist.
void SettingsPlacesTest::picturesFolderFollowsTheDesktop_data() {
  QTest::addColumn<QByteArray>("userDirs");  // user-dirs.dirs, empty: none
  QTest::addColumn<QString>("madeFolder");   // made under home, empty: none
  QTest::addColumn<QString>("expected");     // relative to home, empty: home
  QTest::newRow("named folder") << QByteArray("XDG_PICTURES_DIR=\"$HOME/Shots\"\n") << "Shots" << "Shots";
  QTest::newRow("named folder missing") << QByteArray("XDG_PICTURES_DIR=\"$HOME/Shots\"\n") << "" << "";
  QTest::newRow("usual folder") << QByteArray() << "Pictures" << "Pictures";
  QTest::newRow("no pictures folder") << QByteArray() << "" << "";
}

void SettingsPlacesTest::picturesFolderFollowsTheDesktop() {
  QFETCH(QByteArray, userDirs);
  QFETCH(QString, madeFolder);
  QFETCH(QString, expected);
  QTemporaryDir home;
  EnvironmentOverride environment;
  // HOME and XDG_CONFIG_HOME point into the temporary home, so the lookup sees only what this row
  // creates. The "$HOME" in user-dirs.dirs then refers to that home.
  environment.Set("HOME", QFile::encodeName(home.path()));
  environment.Set("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("cfg")));
  QDir(home.path()).mkpath("cfg");
  if (!userDirs.isEmpty()) WriteFile(home.filePath("cfg/user-dirs.dirs"), userDirs);
  if (!madeFolder.isEmpty()) QDir(home.path()).mkpath(madeFolder);

  // The home folder doubles as the program folder here; only the pictures and configuration
  // folders are checked.
  const kestavon::SettingsPlaces places = kestavon::UserSettingsPlaces(home.path());
  QCOMPARE(QString::fromStdString(places.picturesFolder),
           expected.isEmpty() ? home.path() : home.filePath(expected));
  // The user configuration folder is taken from XDG_CONFIG_HOME.
  QCOMPARE(QString::fromStdString(places.userConfigFolder), home.filePath("cfg"));
}

void SettingsPlacesTest::programFolderWritableIsAsked() {
  QTemporaryDir folder;
  QVERIFY(kestavon::UserSettingsPlaces(folder.path()).programFolderWritable);
  // A folder that does not exist counts as not writable.
  QVERIFY(!kestavon::UserSettingsPlaces(folder.filePath("not-there")).programFolderWritable);
}

void SettingsPlacesTest::snapshotsLeaveInstalledFoldersAlone_data() {
  QTest::addColumn<QString>("programFolder");  // made under a temporary folder
  QTest::addColumn<bool>("usedForImages");
  QTest::newRow("build folder") << "build/src/app" << true;
  QTest::newRow("installed under a prefix") << "prefix/libexec/kestavon" << false;
  // The link resolves to the installed folder and is treated like it, although its own path has no
  // installed layout.
  QTest::newRow("link to an installed folder") << "link" << false;
}

// Writable or not (root may write anywhere), a folder the program was
// installed in takes no snapshot: they go to the pictures folder.
void SettingsPlacesTest::snapshotsLeaveInstalledFoldersAlone() {
  QFETCH(QString, programFolder);
  QFETCH(bool, usedForImages);
  QTemporaryDir root;
  QTemporaryDir home;
  QDir(home.path()).mkpath("Pictures");
  EnvironmentOverride environment;
  environment.Set("HOME", QFile::encodeName(home.path()));
  environment.Set("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("cfg")));
  QDir(root.path()).mkpath("build/src/app");
  QDir(root.path()).mkpath("prefix/libexec/kestavon");
  QVERIFY(QFile::link(root.filePath("prefix/libexec/kestavon"), root.filePath("link")));
  const QString folder = root.filePath(programFolder);
  // All three folders are writable by this process, so the flag depends on where the folder lies,
  // not on permissions.
  QVERIFY(QFileInfo(folder).isWritable());
  QCOMPARE(kestavon::UserSettingsPlaces(folder).programFolderWritable, usedForImages);

  kestavon::Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = folder;
  kestavon::Form1 form(std::move(options));
  // Whichever folder is chosen, ImagePath ends it with one "/".
  QCOMPARE(QString::fromStdString(form.ImagePath()), (usedForImages ? folder : home.filePath("Pictures")) + "/");
}

// The fixture's program folder has no conf.ini, so kestavon/conf.ini under XDG_CONFIG_HOME is
// read. The lower-case key with blanks still sets the path, and SCREENSHOT=NO hides the button.
void SettingsPlacesTest::windowReadsTheUserFileWhenTheProgramHasNone() {
  QTemporaryDir config;
  WriteFile(config.filePath("kestavon/conf.ini"), "image_path = /srv/User/\r\nSCREENSHOT=NO\r\n");
  EnvironmentOverride environment;
  environment.Set("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  kestavon::testing::FormFixture f;
  QVERIFY(f.form->SnapshotButton()->isHidden());
  QCOMPARE(f.form->ImagePath(), std::string("/srv/User/"));
}

// The program's conf.ini holds only a comment but is still the file chosen. The user's
// SCREENSHOT=NO and IMAGE_PATH are therefore never read: the button stays shown and images go
// beside the program.
void SettingsPlacesTest::windowPrefersTheFileBesideTheProgram() {
  QTemporaryDir config;
  WriteFile(config.filePath("kestavon/conf.ini"), "IMAGE_PATH=/srv/User/\r\nSCREENSHOT=NO\r\n");
  QTemporaryDir program;
  WriteFile(program.filePath("conf.ini"), "# nothing set here\r\n");
  EnvironmentOverride environment;
  environment.Set("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  kestavon::Form1::Options options;
  options.forms = kestavon::RegionalForms();
  options.programFolder = program.path();
  kestavon::Form1 form(std::move(options));
  QVERIFY(!form.SnapshotButton()->isHidden());
  QCOMPARE(QString::fromStdString(form.ImagePath()), program.path() + "/");
}

QTEST_MAIN(SettingsPlacesTest)
#include "settings_places_test.moc"
