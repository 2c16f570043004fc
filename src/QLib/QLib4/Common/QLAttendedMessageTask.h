#pragma once
// A message step that a progress dialog passing messages on unattended (the
// shut-down choice) still waits for: a request whose repetition nobody would
// otherwise stop.
#include "QLib/QLib4/Common/QLib4Task.h"

class TQLAttendedMessageTask : public TQLProgressMessageTask {
public:
    using TQLProgressMessageTask::TQLProgressMessageTask;
};
