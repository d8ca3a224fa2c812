// The record counter of the lists.
#pragma once

namespace hb {

class ClientDataset;

// The number of visible rows of a dataset (the rows its local filter lets through), leaving the cursor on
// the first row. 0 for a closed dataset.
int countRecords(ClientDataset& dataset);

} // namespace hb
