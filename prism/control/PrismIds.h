// The fixed identity of the viewer control: hosts that create it by class id use these values.
#pragma once

#include <com/Guid.h>

const CLSID CLSID_PrismCtrl = com::MakeGuid("{5C3E8A71-2D94-4B6F-A1E0-7F3B9C52D846}");
const CLSID CLSID_PrismPropPage = com::MakeGuid("{6D4F9B82-3EA5-4C70-B2F1-803CAD63E957}");
const IID IID_DPrism = com::MakeGuid("{7E50AC93-4FB6-4D81-83A2-914DBE74FA68}");
const IID IID_DPrismEvents = com::MakeGuid("{8F61BDA4-50C7-4E92-94B3-A25ECF850B79}");
const GUID LIBID_PRISMLib = com::MakeGuid("{9072CEB5-61D8-4FA3-A5C4-B36FD0961C8A}");
#define PRISM_PROGID "PRISM.PrismCtrl.1"
