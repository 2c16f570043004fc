#pragma once
// The kind of order a project makes; stored as its byte value, so never
// reorder. (The orientation and finishing kinds shared with the pictures
// come from QSCommon.)
#include "Data/QSCommon.h"
#include <cstdint>

enum class TOrderKind : uint8_t {
    okStandard = 0, okOnlineShopProof = 1, okOnlineShopKennwortkarte = 2, okBestellformular = 3,
    okKennwortkarteVesk = 4
};
