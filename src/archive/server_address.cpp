/*
 * Recognises PostgreSQL connection URIs by their scheme. It rewrites one for messages with the
 * password removed from the user part and from the query. Any other text is returned unchanged.
 */
#include "archive/server_address.h"

namespace kestavon::archive {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The query part of a URI without its password parameters.
std::string WithoutPasswordParameters(std::string_view query) {
  std::string kept;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view parameter = query.substr(0, end);
    // Both password=value and a bare password parameter are dropped; the others keep their order.
    if (!StartsWith(parameter, "password=") && parameter != "password") {
      if (!kept.empty()) kept += '&';
      kept += parameter;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return kept;
}

}  // namespace

bool IsPostgresAddress(std::string_view address) {
  return StartsWith(address, "postgresql://") || StartsWith(address, "postgres://");
}

std::string AddressForMessages(std::string_view address) {
  if (!IsPostgresAddress(address)) return std::string(address);
  const size_t scheme = address.find("://");
  std::string shown(address.substr(0, scheme + 3));
  // The "://" is found, since IsPostgresAddress matched a scheme ending in it.
  std::string_view rest = address.substr(scheme + 3);

  const size_t queryAt = rest.find('?');
  const std::string_view query = queryAt == std::string_view::npos ? std::string_view() : rest.substr(queryAt + 1);
  // Without a '?', queryAt is npos and this keeps all of rest.
  std::string_view beforeQuery = rest.substr(0, queryAt);

  // user:password@hosts/db — the user part ends at the last '@' before the
  // path, since a password may itself hold '@' when not percent-encoded.
  const size_t pathAt = beforeQuery.find('/');
  const std::string_view authority = beforeQuery.substr(0, pathAt);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    // Only the user name before the first ':' is kept, then the '@' and hosts: user:secret@db1
    // becomes user@db1.
    shown += userInfo.substr(0, userInfo.find(':'));
    shown += authority.substr(at);
  } else {
    shown += authority;
  }
  if (pathAt != std::string_view::npos) shown += beforeQuery.substr(pathAt);
  if (queryAt != std::string_view::npos) {
    const std::string kept = WithoutPasswordParameters(query);
    // A query left empty once passwords are removed is dropped together with its '?'.
    if (!kept.empty()) shown += '?' + kept;
  }
  return shown;
}

}  // namespace kestavon::archive
