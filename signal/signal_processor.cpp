#include "signal/signal_processor.h"

#include "platform/threads/mutex.h"

MGStaticPropertyTable& mgEmptyPropertyTable()
{
    static MGStaticPropertyTable table;
    return table;
}

MGPropertyTable* MGSignalProcessor::GetPropertyTable() { return &mgEmptyPropertyTable(); }

std::istream& MGSignalProcessor::ReadState(std::istream& is)
{
    Reset();
    is >> *GetPropertyTable();
    if (MGDynSigContext* ctx = GetContext()) {
        platform::LockGuard guard(ctx->lock);
        PropertiesChanged();
    } else {
        PropertiesChanged();
    }
    return is;
}

std::ostream& MGSignalProcessor::WriteState(std::ostream& os) { return os << *GetPropertyTable(); }

std::istream& operator>>(std::istream& is, MGSignalProcessor& processor) { return processor.ReadState(is); }

std::ostream& operator<<(std::ostream& os, MGSignalProcessor& processor) { return processor.WriteState(os); }
