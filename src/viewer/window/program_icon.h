// The program's icon: a small satellite with two solar wings, drawn in code
// so it scales to every size the desktop asks for.
#pragma once

#include <QIcon>

namespace kestavon {

QIcon ProgramIcon();

}  // namespace kestavon
