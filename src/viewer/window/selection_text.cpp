#include "viewer/window/selection_text.h"

#include "capture/path_parts.h"

namespace kestavon {

std::string SelectionText(const std::vector<std::string>& fullPaths) {
  if (fullPaths.empty()) return {};
  if (fullPaths.size() == 1) return fullPaths.front();
  // The dialog lists the root folder as "/" itself.
  std::string text = FolderPart(fullPaths.front());
  for (const std::string& path : fullPaths) {
    text.push_back('\0');
    text.append(LastComponent(path));
  }
  return text;
}

std::vector<std::string> PathsFromSelectionText(std::string_view selectionText) {
  std::vector<std::string> paths;
  if (selectionText.find('\0') == std::string_view::npos) {
    paths.emplace_back(selectionText);
    return paths;
  }
  // One NUL is put at the end, so every name is the text before a NUL.
  std::string text(selectionText);
  text.push_back('\0');
  const size_t firstNul = text.find('\0');
  const std::string_view folder = std::string_view(text).substr(0, firstNul);
  for (size_t at = firstNul + 1; at < text.size();) {
    const size_t end = text.find('\0', at);
    std::string path(folder);
    path.push_back('/');
    path.append(text, at, end - at);
    paths.push_back(std::move(path));
    at = end + 1;
  }
  return paths;
}

}  // namespace kestavon
