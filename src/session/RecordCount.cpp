#include "RecordCount.h"

#include "platform/middleware/ClientDataset.h"

namespace hb {

// The dataset keeps the list of rows its filter lets through, so the count needs no walk over the rows
// (which would also move every grid that follows the cursor); the cursor still ends on the first row.
int countRecords(ClientDataset& dataset)
{
    if (!dataset.isActive())
        return 0;
    const int n = dataset.recordCount();
    dataset.first();
    return n;
}

} // namespace hb
