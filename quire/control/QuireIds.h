// The fixed identity of the report control: hosts and pages that create it by class id or
// ProgID use these values.
#pragma once

#include <com/Guid.h>

const GUID LIBID_QUIRELib = com::MakeGuid("{DA66A229-119B-4097-9BCE-1778ADA3E973}");
const CLSID CLSID_QuireCtrl = com::MakeGuid("{CD689992-0B3B-4F55-A2DB-A6DDD985892F}");
const CLSID CLSID_QuirePropPage = com::MakeGuid("{9E6D9990-2C52-4A03-A33A-8B95A65F2600}");
const IID IID_DQuire = com::MakeGuid("{D9D73946-CB25-434C-9D26-BFF5122D180D}");
const IID IID_DQuireEvents = com::MakeGuid("{38D6E191-3FD1-41CE-A780-99BA1DF30623}");
#define QUIRE_PROGID "QUIRE.QuireCtrl.1"
#define QUIRE_PAGE_PROGID "QUIRE.QuirePropPage.1"

// Dialogs of the control module.
enum { IDD_ABOUTBOX_QUIRE = 1, IDD_PROPPAGE_QUIRE = 200 };