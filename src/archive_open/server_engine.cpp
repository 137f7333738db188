#include "archive_open/server_engine.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "kestavon_version.h"

namespace kestavon::archive {
namespace {

constexpr char kModuleName[] = "kestavon-archive-postgres.so";

struct LoadedEngine {
  std::mutex mutex;
  bool tried = false;
  const EngineModule* engine = nullptr;
  std::string why;  // why there is none
};

LoadedEngine& Loaded() {
  static LoadedEngine loaded;
  return loaded;
}

// The folder of this program's own file, with a slash at its end.
std::string OwnFolder() {
  char path[PATH_MAX];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  const std::string own(path, static_cast<size_t>(size));
  return own.substr(0, own.find_last_of('/') + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only the two places the programs are built or installed in are looked at,
// never a folder the environment names: what is loaded here runs as the
// program itself.
void Load(LoadedEngine& loaded) {
  const std::string folder = OwnFolder();
  std::string path;
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + kModuleName, folder + "../libexec/kestavon/" + kModuleName}) {
      if (IsRegularFile(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  if (path.empty()) {
    loaded.why = std::string("this installation of kestavon cannot open an archive on a PostgreSQL server (") +
                 kModuleName + " is neither beside the program nor in ../libexec/kestavon)";
    return;
  }
  // Kept loaded until the program ends: the stores it makes live as long.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    loaded.why = "cannot load " + path + ": " + (error ? error : "unknown error");
    return;
  }
  const auto entry = reinterpret_cast<EngineModuleEntry>(::dlsym(handle, kEngineModuleSymbol));
  const EngineModule* engine = entry ? entry() : nullptr;
  if (engine == nullptr || engine->interface != kEngineModuleInterface || engine->open == nullptr ||
      engine->build == nullptr || std::strcmp(engine->build, kProgramVersion) != 0) {
    ::dlclose(handle);
    loaded.why = path + " belongs to another version of kestavon; it was not used";
    return;
  }
  loaded.engine = engine;
}

}  // namespace

Status OpenServerArchive(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                         WaitHooks hooks) {
  store.reset();
  LoadedEngine& loaded = Loaded();
  const EngineModule* engine = nullptr;
  {
    const std::lock_guard<std::mutex> lock(loaded.mutex);
    if (!loaded.tried && loaded.engine == nullptr) Load(loaded);
    loaded.tried = true;
    engine = loaded.engine;
  }
  if (engine == nullptr) return Status::Failed(loaded.why + (mode == OpenMode::Adding ? "; nothing was added" : ""));
  return engine->open(address, mode, store, std::move(hooks));
}

void UseServerEngine(const EngineModule& engine) {
  LoadedEngine& loaded = Loaded();
  const std::lock_guard<std::mutex> lock(loaded.mutex);
  loaded.engine = &engine;
  loaded.tried = true;
}

}  // namespace kestavon::archive
