// The command-line grammar both programs share, in standard C++ so that the
// headless program links no Qt: long options (--name, --name=value,
// --name value), compacted short options (-hv), "--" ending the options and
// "-" as a file. Arguments are raw bytes; names are compared byte for byte.
#pragma once

#include <string>
#include <vector>

namespace kestavon {

class OptionParser {
 public:
  // Adds an option; `valueName` is empty for a switch. Returns the handle
  // that IsSet and Value take.
  int Add(std::vector<std::string> names, std::string description, std::string valueName = {});
  void AddPositional(std::string name, std::string description, std::string syntax);

  // "Usage: PROGRAM [options] FILE...", the description, then the options
  // and the positional arguments, their descriptions wrapped to 79 columns.
  std::string HelpText(const std::string& program, const std::string& description) const;

  // `arguments` starts with the program name. False on an unknown option or
  // a missing or unexpected value; ErrorText then says which.
  bool Parse(const std::vector<std::string>& arguments);
  const std::string& ErrorText() const { return error_; }

  bool IsSet(int option) const { return set_.at(static_cast<size_t>(option)); }
  // The last value given, for an option given more than once.
  const std::string& Value(int option) const { return values_.at(static_cast<size_t>(option)); }
  const std::vector<std::string>& Positionals() const { return positionals_; }

 private:
  struct Option {
    std::vector<std::string> names;
    std::string description;
    std::string valueName;
  };
  struct Positional {
    std::string name;
    std::string description;
    std::string syntax;
  };

  int Find(const std::string& name) const;
  // Records `name` as given; false, and remembered as unknown, when no option
  // has it.
  bool Register(const std::string& name);
  // Takes the value of the known option `name` from `argument` after '=' or
  // from the next argument.
  bool TakeValue(const std::string& name, const std::string& argument,
                 std::vector<std::string>::const_iterator& next, std::vector<std::string>::const_iterator end);

  std::vector<Option> options_;
  std::vector<Positional> positionalDefinitions_;
  std::vector<bool> set_;
  std::vector<std::string> values_;
  std::vector<std::string> positionals_;
  std::vector<std::string> unknown_;
  std::string error_;
};

}  // namespace kestavon
