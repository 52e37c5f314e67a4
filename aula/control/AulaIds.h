// The fixed identity of the teaching control: pages create it by its ProgID, hosts by class id.
#pragma once

#include <com/Guid.h>

const CLSID CLSID_AulaCtrl = com::MakeGuid("{757B727C-0BB2-4254-AEFD-235D6C28A7BA}");
const CLSID CLSID_AulaPropPage = com::MakeGuid("{18CB53F5-DADD-474C-A5C8-0E032B116356}");
const GUID LIBID_AULALib = com::MakeGuid("{B1188090-63AB-4852-8FD1-5D51E3651D6E}");
const IID IID_DAula = com::MakeGuid("{6355EC7F-C5D2-42FD-9D07-C641A4AD2D1D}");
const IID IID_DAulaEvents = com::MakeGuid("{132383FD-794E-423F-BE8F-AD2DFB716B93}");
#define AULA_PROGID "AULA.AulaCtrl.1"
#define AULA_PROPPAGE_PROGID "AULA.AulaPropPage.1"
