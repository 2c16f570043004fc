#pragma once
// How one project came through an order run.
enum TOrderResult { orNone = 0, orOK = 1, orSkip = 2, orError = 3 };
