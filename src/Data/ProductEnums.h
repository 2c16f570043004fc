#pragma once
// Kinds shared by the product definition, the product data and the pictures;
// every one is stored as its byte value, so never reorder.
#include <cstdint>

// The kind of order a project makes.
enum class TOrderKind : uint8_t {
    okStandard = 0, okOnlineShopProof = 1, okOnlineShopKennwortkarte = 2, okBestellformular = 3,
    okKennwortkarteVesk = 4
};

// The orientation a product or border needs.
enum class TAusrichtung : uint8_t { aVariabel = 0, aHoch = 1, aQuer = 2 };

// The finishing of a print.
enum class TAusarbeitung : uint8_t { aColor = 0, aGrayscale = 1, aSepia = 2, aBleistift = 3 };
