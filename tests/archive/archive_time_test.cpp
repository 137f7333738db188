#include "archive/archive_time.h"

#include <gtest/gtest.h>

namespace kestavon::archive {
namespace {

TEST(ArchiveTimeTest, PLACEHOLDER) {}

}  // namespace
}  // namespace kestavon::archive
