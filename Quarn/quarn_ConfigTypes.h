// The configuration types of the shared gameplay layer.
//
// Contract: register_config_types() is the one call the gameplay layer's start-up makes to offer
// the create functions of its reflected records to the factory table, in a fixed order; calling
// it again changes nothing (the table keeps the first registration of a name). Main thread only.
#pragma once

namespace tarnel::quarn {

void register_config_types();

} // namespace tarnel::quarn
