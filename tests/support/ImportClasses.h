#pragma once
// For tests of the picture import: the classes a selection, its pictures
// and a barcode project are read from, once per program.
namespace FxTest {
void RegisterImportClasses();
}
