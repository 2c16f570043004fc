#pragma once
// The one registration call of the generation-5 library: the type
// descriptions of its classes and the object creators of its stream. The
// program calls it at start, before any generation-5 stream is read, and then
// registers its own generation-5 classes.
namespace QLib5Register {
void RegisterQLib5();
}
