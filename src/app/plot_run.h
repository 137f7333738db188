// `kestavon plot` run: read the source, draw the charts, write the picture.
#pragma once

#include <ostream>

#include "app/plot_options.h"

namespace kestavon {

// Needs a QGuiApplication (the offscreen platform will do). Every failure is
// said on `err`: an unknown channel in the layout, a source or layout that
// cannot be read, a range without records, a picture that cannot be
// written, memory that ran out ("out of memory", and no picture written).
// Returns 0 when the picture was written, 2 for a limits file that cannot be
// read or has an error (as a run), 1 otherwise.
int RunPlot(const PlotOptions& options, std::ostream& err);

// Reads a layout file (a regular file of at most 1 MiB): the text, or an
// error text.
struct TextFile {
  std::string text;
  std::string error;
};
TextFile ReadLayoutFile(const std::string& path);

}  // namespace kestavon
