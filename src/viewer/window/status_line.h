// The status line `Text4`: one read-only line without a frame. Its text
// stays whole (the commands and tests read it back); a text longer than the
// line is drawn cut at its end with "…" and shown whole in the tooltip,
// above the details the window adds there (a batch's per-file counts).
#pragma once

#include <QLineEdit>
#include <QString>

namespace kestavon {

class StatusLine : public QLineEdit {
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // The tooltip's details, kept until they are replaced.
  void SetDetails(const QString& details);
  const QString& Details() const { return details_; }
  // The text as it is drawn: whole, or cut at its end with "…".
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowToolTip();
  // Where QLineEdit draws its one line of text.
  QRect LineRect() const;

  QString details_;
};

}  // namespace kestavon
