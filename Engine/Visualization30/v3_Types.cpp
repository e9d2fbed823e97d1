// Registration of the visualisation layer's reflected types.
#include "Engine/Visualization30/v3_Types.h"

#include "Driver/RHI-Common/rhi_IndirectionSource.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"

namespace tarnel::viz3 {

void register_types()
{
    using P = MaterialPresetDesc;
    da::register_types<P, P::Signature, P::Pin, P::Property, P::Param, P::Texture, P::Options>();
    using D = MaterialDef;
    // D's Pin and Options compete with P's for the same names and lose because they are offered
    // second; swapping these two calls would make "pin" and "options" create the material
    // definition's records instead.
    da::register_types<D, D::Pass, D::Options, D::Pin, D::Value>();
    rhi::register_indirection_types();
    drp::register_lighting_types();
}

} // namespace tarnel::viz3
