#pragma once
// The CL3 upload's sound-bank row: a container member whose name ends in ".acb" becomes a playable
// bank record (mmAcbRecord), registered in the resource registry as "mmMemAcbPlayWork_<name>" under
// the container's owner key, so that work events take it through their links and scripts find it by
// name. Releasing the container releases the bank.

// Registers the handler (type 8) with the CL3 upload.
void mmCl3RegisterHandler();
