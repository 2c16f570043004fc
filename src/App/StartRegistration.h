#pragma once
// What the program does once at start before any object is created: fill
// the class registries (static libraries drop self-registering statics) and
// route the errors that the libraries hand to the application to its one
// exception display.
class TFotavexApplication;

namespace StartRegistration {
void RegisterAll();
void InstallExceptionHandlers();
// The application's messages and questions go to the program's message
// boxes, its order sheet to the preview that confirms it.
void ConnectDialogs(TFotavexApplication& AAppl);
}
