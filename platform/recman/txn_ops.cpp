// Transactions and Stop: what belongs to a client rather than to a file.
#include "platform/recman/native_file.h"
#include "platform/recman/record_manager.h"
#include "platform/recman/status.h"

namespace recman {

int RecordManager::OpBegin(Call& c) {
  Client& cl = ClientOf(c.client);
  if (cl.inTxn) return status::kTransactionActive;
  cl.inTxn = true;
  cl.txnFiles.clear();
  return 0;
}

int RecordManager::EndTransaction(Client& cl, bool commit) {
  int result = 0;
  std::vector<OpenFile*> files;
  files.swap(cl.txnFiles);
  cl.inTxn = false;
  for (OpenFile* f : files) {
    int st = commit && result == 0 ? f->backend->Commit() : f->backend->Rollback();
    if (st != 0 && result == 0) result = st;
    f->hasTxnOwner = false;
    UpdateSoleUse(f);
    MaybeForget(f);
  }
  return result;
}

int RecordManager::OpEnd(Call& c) {
  Client& cl = ClientOf(c.client);
  if (!cl.inTxn) return status::kNoTransaction;
  return EndTransaction(cl, true);
}

int RecordManager::OpAbort(Call& c) {
  Client& cl = ClientOf(c.client);
  if (!cl.inTxn) return status::kNoTransaction;
  return EndTransaction(cl, false);
}

int RecordManager::OpStop(Call& c) {
  auto it = clients_.find(c.client);
  if (it != clients_.end()) EndTransaction(it->second, false);
  std::vector<uint32_t> mine;
  for (auto& [id, h] : handles_)
    if (h.client == c.client) mine.push_back(id);
  for (uint32_t id : mine) CloseHandle(id);
  clients_.erase(c.client);
  return 0;
}

}  // namespace recman
