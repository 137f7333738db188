// A main window for tests: ISO regional forms, a program folder of its own
// (so no conf.ini from elsewhere is read), and stand-ins for the dialog, the
// message box, the notice and the end of the program that record what they
// were asked.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "viewer/window/form1.h"

namespace kestavon::testing {

struct FormFixture {
  QTemporaryDir folder;
  std::deque<OpenDialogOutcome> dialogAnswers;  // one per dialog shown
  QStringList dialogFilters;                    // filter texts it was shown with
  QStringList messages;
  QStringList notices;
  std::deque<ConnectChoice> connectAnswers;  // one per connect dialog; an empty host cancels
  int quitCalls = 0;
  std::unique_ptr<Form1> form;

  explicit FormFixture(const RegionalForms& forms = RegionalForms()) {
    Form1::Options options;
    options.forms = forms;
    options.programFolder = folder.path();
    options.openDialog = [this](const QString& filter) {
      dialogFilters << filter;
      if (dialogAnswers.empty()) return OpenDialogOutcome{};
      OpenDialogOutcome answer = dialogAnswers.front();
      dialogAnswers.pop_front();
      return answer;
    };
    options.messageBox = [this](const QString& text) { messages << text; };
    options.notice = [this](const QString& text) { notices << text; };
    options.quit = [this] { ++quitCalls; };
    options.connectDialog = [this](QWidget*) -> std::optional<ConnectChoice> {
      if (connectAnswers.empty()) return std::nullopt;
      const ConnectChoice answer = connectAnswers.front();
      connectAnswers.pop_front();
      if (answer.host.isEmpty()) return std::nullopt;
      return answer;
    };
    form = std::make_unique<Form1>(std::move(options));
  }

  template <typename W>
  W* Find(const QString& name) const {
    return form->findChild<W*>(name);
  }
};

}  // namespace kestavon::testing
