/*
 * Defines options and positional arguments, parses an argument vector against them and formats a
 * help text. Add and AddPositional build the definitions, and each option's index from Add is the
 * same index Parse uses in set_ and values_. For each argument, Parse calls Register and then
 * TakeValue; both look the name up with Find. Each Parse call resets every result and keeps the
 * first error_ message, so a value error takes precedence over the unknown-option message.
 */
#include "app/option_parser.h"

#include <algorithm>

namespace kestavon {
namespace {

// The blanks of Latin-1, which the arguments were read as before: a
// description breaks after them.
bool IsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Tab through carriage return covers \t, \n, \v, \f and \r, so a newline also counts as a place
  // to break.
  return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte == 0x85 || byte == 0xA0;
}

// One option or argument of the help: `names` in a column of `width`, the
// description beside it, wrapped to 79 columns at blanks (or mid-word when a
// word does not fit) and at line ends. A name wider than the column
// continues on the following lines.
std::string HelpEntry(const std::string& names, size_t width, const std::string& description) {
  // Hands out successive slices of `names`, one slice per output line, and returns an empty slice
  // once they run out. With an empty description the loop never runs, so the names are written
  // alone after it.
  size_t nameIndex = 0;
  auto nextNames = [&] {
    std::string section = names.substr(std::min(nameIndex, names.size()), width);
    nameIndex += section.size();
    return section;
  };
  std::string text;
  const std::string indent = "  ";
  // The room left for the description: with width 20 it is 79 - (2 + 20 + 1) = 56 characters.
  const size_t max = 79 - (indent.size() + width + 1);
  const size_t length = description.size();
  size_t lineStart = 0;
  size_t column = 0;
  bool breakable = false;
  size_t lastBreakable = 0;
  for (size_t i = 0; i < length; ++i) {
    ++column;
    const char c = description[i];
    if (IsBlank(c)) {
      breakable = true;
      lastBreakable = i;
    }
    bool breakHere = true;
    size_t breakAt = 0;
    size_t nextLineStart = 0;
    // Past the limit with a blank seen on this line: the line ends before the last blank, and that
    // blank is dropped.
    if (column > max && breakable) {
      breakAt = lastBreakable;
      nextLineStart = lastBreakable + 1;
    } else if ((column > max - 1 && !breakable) || i == length - 1) {
      breakAt = i + 1;
      nextLineStart = breakAt;
    } else if (c == '\n') {
      breakAt = i;
      nextLineStart = i + 1;
    } else {
      breakHere = false;
    }
    if (breakHere) {
      std::string name = nextNames();
      name.resize(std::max(name.size(), width), ' ');
      text += indent + name + " " + description.substr(lineStart, breakAt - lineStart) + "\n";
      column = 0;
      breakable = false;
      lineStart = nextLineStart;
      if (lineStart < length && IsBlank(description[lineStart])) ++lineStart;  // no line starts blank
      i = lineStart;
    }
  }
  while (nameIndex < names.size()) text += indent + nextNames() + "\n";
  return text;
}

}  // namespace

// Returns the index of the option among all Add calls so far, starting at 0.
int OptionParser::Add(std::vector<std::string> names, std::string description, std::string valueName) {
  options_.push_back({std::move(names), std::move(description), std::move(valueName)});
  return static_cast<int>(options_.size() - 1);
}

void OptionParser::AddPositional(std::string name, std::string description, std::string syntax) {
  positionalDefinitions_.push_back({std::move(name), std::move(description), std::move(syntax)});
}

std::string OptionParser::HelpText(const std::string& program, const std::string& description) const {
  std::string usage = program;
  if (!options_.empty()) usage += " [options]";
  for (const Positional& positional : positionalDefinitions_) usage += " " + positional.syntax;
  std::string text = "Usage: " + usage + "\n";
  if (!description.empty()) text += description + "\n";
  text += "\n";
  if (!options_.empty()) text += "Options:\n";
  std::vector<std::string> nameColumns;
  size_t longest = 0;
  for (const Option& option : options_) {
    std::string column;
    for (const std::string& name : option.names) {
      if (!column.empty()) column += ", ";
      // A one-letter name is shown as -h and a longer one as --help, so "h" and "help" give "-h,
      // --help".
      column += (name.size() == 1 ? "-" : "--") + name;
    }
    if (!option.valueName.empty()) column += " <" + option.valueName + ">";
    longest = std::max(longest, column.size());
    nameColumns.push_back(std::move(column));
  }
  // The column is one wider than the longest option entry, capped at 50, so "-h, --help" (10
  // characters) gives 11. Positional names share the same column.
  const size_t width = std::min<size_t>(50, longest + 1);
  for (size_t i = 0; i < options_.size(); ++i) text += HelpEntry(nameColumns[i], width, options_[i].description);
  if (!positionalDefinitions_.empty()) {
    if (!options_.empty()) text += "\n";
    text += "Arguments:\n";
    for (const Positional& positional : positionalDefinitions_) {
      text += HelpEntry(positional.name, width, positional.description);
    }
  }
  return text;
}

// Scans definitions in order, so a name given to two options always resolves to the earlier one.
// Returns -1 when no option has the name.
int OptionParser::Find(const std::string& name) const {
  for (size_t i = 0; i < options_.size(); ++i) {
    const std::vector<std::string>& names = options_[i].names;
    if (std::find(names.begin(), names.end(), name) != names.end()) return static_cast<int>(i);
  }
  return -1;
}

bool OptionParser::Register(const std::string& name) {
  const int option = Find(name);
  if (option < 0) {
    unknown_.push_back(name);
    return false;
  }
  set_[static_cast<size_t>(option)] = true;
  return true;
}

// Returns true for unknown names, which Register has already recorded. A value option takes the
// text after '=' or the next argument by advancing `next`. When no argument follows, `next` is
// left at `end` for Parse to stop on.
bool OptionParser::TakeValue(const std::string& name, const std::string& argument,
                             std::vector<std::string>::const_iterator& next,
                             std::vector<std::string>::const_iterator end) {
  const int option = Find(name);
  if (option < 0) return true;
  const size_t assign = argument.find('=');
  if (!options_[static_cast<size_t>(option)].valueName.empty()) {
    std::string& value = values_[static_cast<size_t>(option)];
    if (assign != std::string::npos) {
      value = argument.substr(assign + 1);
      return true;
    }
    if (++next == end) {
      error_ = "Missing value after '" + argument + "'.";
      return false;
    }
    value = *next;
    return true;
  }
  if (assign != std::string::npos) {
    error_ = "Unexpected value after '" + argument.substr(0, assign) + "'.";
    return false;
  }
  return true;
}

bool OptionParser::Parse(const std::vector<std::string>& arguments) {
  set_.assign(options_.size(), false);
  values_.assign(options_.size(), {});
  positionals_.clear();
  unknown_.clear();
  error_.clear();
  // arguments[0] is the program name and is never parsed.
  if (arguments.empty()) return false;
  bool ok = true;
  bool onlyFiles = false;
  const auto end = arguments.end();
  for (auto next = arguments.begin() + 1; next != end; ++next) {
    const std::string& argument = *next;
    // A lone "-" and anything not starting with '-' is positional, as is everything after "--".
    if (onlyFiles || argument.size() < 2 || argument[0] != '-') {
      positionals_.push_back(argument);  // a file, "-" among them
    } else if (argument[1] == '-') {
      if (argument.size() == 2) {
        onlyFiles = true;
        continue;
      }
      // The name runs up to the first '=', or to the end of the argument when there is none.
      const std::string name = argument.substr(2, argument.find('=', 2) - 2);
      if (!Register(name) || !TakeValue(name, argument, next, end)) ok = false;
    } else {
      // -hv: one option per byte; an option with a value takes the rest of
      // the argument, after an optional '='.
      std::string name;
      bool valueFound = false;
      for (size_t pos = 1; pos < argument.size(); ++pos) {
        name = argument.substr(pos, 1);
        if (!Register(name)) {
          ok = false;
          continue;
        }
        const size_t option = static_cast<size_t>(Find(name));
        const bool followedByAssign = pos + 1 < argument.size() && argument[pos + 1] == '=';
        if (!options_[option].valueName.empty()) {
          if (pos + 1 < argument.size()) {
            values_[option] = argument.substr(followedByAssign ? pos + 2 : pos + 1);
            valueFound = true;
          }
          break;
        }
        // For example, "-h=x" with a flag h stops here, and TakeValue then reports "Unexpected
        // value after '-h'".
        if (followedByAssign) break;
      }
      // A value option that ends the argument, as in "-vo", takes its value from the next
      // argument. When the last letter is unknown, TakeValue accepts it without effect.
      if (!valueFound && !TakeValue(name, argument, next, end)) ok = false;
    }
    // TakeValue may have moved `next` onto `end`, and the loop's increment must not step past it.
    if (next == end) break;
  }
  if (error_.empty() && unknown_.size() == 1) error_ = "Unknown option '" + unknown_.front() + "'.";
  if (error_.empty() && unknown_.size() > 1) {
    error_ = "Unknown options: ";
    for (size_t i = 0; i < unknown_.size(); ++i) error_ += (i == 0 ? "" : ", ") + unknown_[i];
    error_ += ".";
  }
  return ok;
}

}  // namespace kestavon
