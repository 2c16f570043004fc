#pragma once
// Pictures are large (a 24-megapixel bitmap is 96 MB) and every pipeline
// stage makes a new one. The C library hands such blocks back to the system
// on free, and touching fresh pages costs more than the picture work itself,
// so the program keeps freed picture memory for the next picture.
namespace Platform {
void KeepLargeBlocksForReuse();
}
