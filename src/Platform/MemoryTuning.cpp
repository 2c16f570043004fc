#include "Platform/MemoryTuning.h"
#include <malloc.h>

namespace Platform {
void KeepLargeBlocksForReuse()
{
    // Blocks up to 512 MB come from the heap instead of their own mapping,
    // and up to 1 GB of free heap is kept instead of being returned.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}
}
