// The fixed identity of the broadcast control: pages create it by its ProgID, hosts by class id.
#pragma once

#include <com/Guid.h>

const CLSID CLSID_BeaconCtrl = com::MakeGuid("{48926176-9BDB-4502-B6EB-05B10C013286}");
const CLSID CLSID_BeaconPropPage = com::MakeGuid("{019AC76A-379F-4669-B63A-F63C4CB02DA1}");
const GUID LIBID_BEACONLib = com::MakeGuid("{9537DE23-9914-40D9-B6B5-C14EEE927236}");
const IID IID_DBeacon = com::MakeGuid("{33DD0346-71CC-40F9-8AC6-640DAD88C852}");
const IID IID_DBeaconEvents = com::MakeGuid("{6150583F-519E-44FC-B456-AE9E2BAC0354}");
#define BEACON_PROGID "BEACON.BeaconCtrl.1"
#define BEACON_PROPPAGE_PROGID "BEACON.BeaconPropPage.1"
