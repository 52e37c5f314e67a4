// Camlet exports whole classes, as a host links them. The library takes the base, window and COM
// layers from the program that loads it (as an extension library shares its host's framework), so
// that its objects and the components it creates use the program's one apartment and registry.
#pragma once

#define CAMLET_API __attribute__((visibility("default")))
