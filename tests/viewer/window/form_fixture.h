// A main window for tests: ISO regional forms, a program folder of its own
// (so no conf.ini from elsewhere is read), and stand-ins for the dialog, the
// message box, the notice and the end of the program that record what they
// were asked.
#pragma once

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "viewer/window/form1.h"

namespace kestavon::testing {

struct FormFixture {
  QTemporaryDir folder;
  std::deque<OpenDialogOutcome> dialogAnswers;  // one per dialog shown
  QStringList dialogFilters;                    // filter texts it was shown with
  QStringList messages;
  QStringList notices;
  std::deque<bool> askAnswers;  // one per yes/no question; none left means no
  QStringList questions;
  std::deque<ConnectChoice> connectAnswers;  // one per connect dialog; an empty host cancels
  std::deque<std::optional<QString>> textAnswers;  // one per text asked for; none left cancels
  QStringList textAsked;                           // the text each such dialog started from
  int quitCalls = 0;
  std::unique_ptr<Form1> form;

  // `userSettingsFolder` keeps the user's settings (kestavon.ini) in a folder
  // the test chose, so that what one window remembers reaches the next.
  // `limitsPath` is the window's --limits FILE.
  explicit FormFixture(const RegionalForms& forms = RegionalForms(), const QString& userSettingsFolder = {},
                       int loadProgressAfterMs = 500, const std::string& limitsPath = {}) {
    // Otherwise the user's remembered folder and recent batches start empty,
    // in a settings file of this window's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       userSettingsFolder.isEmpty() ? folder.path() : userSettingsFolder);
    Form1::Options options;
    options.forms = forms;
    options.programFolder = folder.path();
    options.loadProgressAfterMs = loadProgressAfterMs;
    options.limitsPath = limitsPath;
    options.openDialog = [this](const QString& filter) {
      dialogFilters << filter;
      if (dialogAnswers.empty()) return OpenDialogOutcome{};
      OpenDialogOutcome answer = dialogAnswers.front();
      dialogAnswers.pop_front();
      return answer;
    };
    options.messageBox = [this](const QString& text) { messages << text; };
    options.notice = [this](const QString& text) { notices << text; };
    options.ask = [this](const QString& text) {
      questions << text;
      if (askAnswers.empty()) return false;
      const bool answer = askAnswers.front();
      askAnswers.pop_front();
      return answer;
    };
    options.quit = [this] { ++quitCalls; };
    options.connectDialog = [this](QWidget*) -> std::optional<ConnectChoice> {
      if (connectAnswers.empty()) return std::nullopt;
      const ConnectChoice answer = connectAnswers.front();
      connectAnswers.pop_front();
      if (answer.IsEmpty()) return std::nullopt;
      return answer;
    };
    options.askText = [this](const QString&, const QString& text) -> std::optional<QString> {
      textAsked << text;
      if (textAnswers.empty()) return std::nullopt;
      const bool given = textAnswers.front().has_value();
      const QString answer = textAnswers.front().value_or(QString());
      textAnswers.pop_front();
      if (!given) return std::nullopt;
      return answer;
    };
    form = std::make_unique<Form1>(std::move(options));
  }

  template <typename W>
  W* Find(const QString& name) const {
    return form->findChild<W*>(name);
  }
};

// What the window shows: a channel's value text, the record scroll bar and
// the position field.
inline QString Value(const FormFixture& f, int channel) { return f.form->ChannelValueText(channel); }
inline QScrollBar* Scroll(const FormFixture& f) { return f.Find<QScrollBar>("HScroll1"); }
inline QString Position(const FormFixture& f) { return f.Find<QLineEdit>("Text2")->text(); }

// Telemetry written straight into the window's state, without a load.
// Sensor record n carries n + slot / 100 in every sensor slot, power record n
// carries -n - slot / 100; receive and on-board times name the record.
inline void Fill(TelemetryState& state, int sensors, std::optional<int> powers) {
  for (int n = 1; n <= sensors; ++n) {
    TlmRecord& r = state.SensorRecs.slot(n);
    r.RxTime = QStringLiteral("2016-04-03 10:%1:00").arg(n % 60, 2, 10, QChar('0')).toStdString();
    r.ObcTime = "sensor obc " + std::to_string(n);
    for (int s = 0; s <= 10; ++s) r.Values[static_cast<size_t>(s)] = n + s / 100.0;
  }
  state.SensorCount = sensors;
  if (!powers) return;
  for (int n = 1; n <= *powers; ++n) {
    TlmRecord& r = state.PowerRecs.slot(n);
    r.RxTime = "power rx " + std::to_string(n);
    r.ObcTime = "power obc " + std::to_string(n);
    for (int s = 0; s <= 12; ++s) r.Values[static_cast<size_t>(s)] = -n - s / 100.0;
  }
  state.PowerCount = *powers;
}

}  // namespace kestavon::testing
