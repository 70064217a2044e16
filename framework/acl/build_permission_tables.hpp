// The permission tables resolved from config/ when the program is built.
#pragma once

#include "framework/acl/types.hpp"

namespace velmora::framework::acl {

// Builds the resolved tables from constants; every call yields equal tables.
PermissionTables build_permission_tables();

}  // namespace velmora::framework::acl
