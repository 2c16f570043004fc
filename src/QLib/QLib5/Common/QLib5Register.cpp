/*
 * Registers the library's type descriptions and then gives the stream reader one creator for each
 * family of classes. A creator receives a class and a parent and returns a new object, or null
 * when the class or parent does not suit it. The descriptions come first because the creators work
 * through the factories stored in them.
 */
#include "QLib/QLib5/Common/QLib5Register.h"

#include "QLib/QLib5/Common/QLib5Classes.h"
#include "QLib/QLib5/Common/QLib5IOUtils.h"
#include "QLib/QLib5/Common/QLib5Link.h"
#include "QLib/QLib5/Common/QLib5SuperValue.h"

namespace QLib5Register {

using QLib5Classes::TQLCustomNode;
using QLib5Classes::TQLCustomObject;
using QLib5IO::TQLTypeDefList;
using QLib5Rtti::TClass;
using QLib5Rtti::TObject;

namespace {
bool NodeOrNone(TObject* AParent)
{
    // A missing parent is fine, but one that is not a node is refused, because link factories take
    // a TQLCustomNode parent.
    return !AParent || dynamic_cast<TQLCustomNode*>(AParent);
}
TObject* Make(TClass AClass, TObject* AParent)
{
    // A class described without a factory cannot be created and gives null.
    return AClass->Factory ? AClass->Factory(AParent) : nullptr;
}
}

void RegisterQLib5()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a nested call returns at once.
    done = true;
    QLib5Classes::RegisterClasses();
    QLib5Link::RegisterLinks();
    QLib5SuperValue::RegisterSuperValues();

    // Plain described classes (string lists, memory streams) come last in
    // the trial; the order of the rest is link, super value, node, object.
    TQLTypeDefList::RegisterObjectCreator(&TObject::StaticClass(), [](TClass c, TObject* p) -> TObject* {
        // This test also lets links and super values through, without checking their parent, so
        // their own creators must be tried earlier.
        return c->InheritsFrom(&TQLCustomObject::StaticClass()) ? nullptr : Make(c, p);
    });
    TQLTypeDefList::RegisterObjectCreator(&QLib5Link::TQLCommonLink::StaticClass(), [](TClass c, TObject* p) -> TObject* {
        return c->InheritsFrom(&QLib5Link::TQLCommonLink::StaticClass()) && NodeOrNone(p) ? Make(c, p) : nullptr;
    });
    TQLTypeDefList::RegisterObjectCreator(&QLib5SuperValue::TQLSuperValue::StaticClass(), [](TClass c, TObject* p) -> TObject* {
        return c->InheritsFrom(&QLib5SuperValue::TQLSuperValue::StaticClass()) && NodeOrNone(p) ? Make(c, p) : nullptr;
    });
    TQLTypeDefList::RegisterObjectCreator(&TQLCustomObject::StaticClass(), [](TClass c, TObject*) -> TObject* {
        // The parent is dropped here; the node creator below passes it on.
        return c->InheritsFrom(&TQLCustomObject::StaticClass()) ? Make(c, nullptr) : nullptr;
    });
    TQLTypeDefList::RegisterObjectCreator(&TQLCustomNode::StaticClass(), [](TClass c, TObject* p) -> TObject* {
        return c->InheritsFrom(&TQLCustomNode::StaticClass()) && NodeOrNone(p) ? Make(c, p) : nullptr;
    });
}

}
