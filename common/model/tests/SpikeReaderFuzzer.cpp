// Fuzz target: any document text read as spikes of a result must give a message, never a crash.
#include <cstddef>
#include <cstdint>

#include "common/model/MeasurementDocument.h"
#include "common/model/TQDSpikes.h"
#include "platform/core/VxError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlix::common;
    MeasurementDocument doc;
    try {
        doc.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
        TQDSpikes spikes;
        spikes.SetChannelCount(2);
        spikes.SetSpikeWindow(0.0001, 0, 0.0002);
        spikes.ReadSpikesFromXML(doc.Root(), SpikeIndexLimits{4, 4, 2, 100});
    } catch (const vorlix::platform::VxError&) {
    }
    return 0;
}
