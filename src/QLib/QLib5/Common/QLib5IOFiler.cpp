/*
 * Turns a failed check into an EQLIOException; the reader and writer versions add the direction
 * and the current stream position, or 0 without a stream. The object overloads of the writer split
 * an object into instance pointer and class for the virtual overloads.
 */
#include "QLib/QLib5/Common/QLib5IOFiler.h"

namespace QLib5IO {

TQLFiler::TQLFiler(TStream* AStream) : FTypeDefList(std::make_unique<TQLTypeDefList>(this)), FStream(AStream) {}

TQLFiler::~TQLFiler() = default;

void TQLFiler::Check(bool ACondition, const QString& AMessage)
{
    if (!ACondition)
        throw EQLIOException(AMessage);
}

void TQLReader::Check(bool ACondition, const QString& AMessage)
{
    if (!ACondition)
        throw EQLIOException(QStringLiteral("Read Error: %1 (%2)").arg(AMessage).arg(FStream ? FStream->Position() : 0));
}

void TQLWriter::Check(bool ACondition, const QString& AMessage)
{
    if (!ACondition)
        throw EQLIOException(QStringLiteral("Write Error: %1 (%2)").arg(AMessage).arg(FStream ? FStream->Position() : 0));
}

void TQLWriter::Save(TObject* AObject)
{
    if (AObject)
        Save(InstanceOf(AObject), AObject->ClassType());
}

void TQLWriter::WriteObject(const TObject* AObject)
{
    // A null object is still passed on, as a null pair, whereas Save above skips it.
    WriteObject(AObject ? InstanceOf(AObject) : nullptr, AObject ? AObject->ClassType() : nullptr);
}

}
