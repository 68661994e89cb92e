// The exported entry points of libwbtrv32.so.
#include "platform/recman/wbtrv32.h"

#include "platform/recman/record_manager.h"

extern "C" {

__attribute__((visibility("default"))) int32_t BTRCALL(uint16_t operation, void* posBlock, void* dataBuf,
                                                       uint32_t* dataLen, void* keyBuf, uint8_t keyLen,
                                                       int8_t keyNumber) {
  return recman::RecordManager::Instance().Dispatch(operation, posBlock, dataBuf, dataLen, keyBuf, keyLen,
                                                    keyNumber, nullptr);
}

__attribute__((visibility("default"))) int32_t BTRCALLID(uint16_t operation, void* posBlock, void* dataBuf,
                                                         uint32_t* dataLen, void* keyBuf, uint8_t keyLen,
                                                         int8_t keyNumber, void* clientId) {
  return recman::RecordManager::Instance().Dispatch(operation, posBlock, dataBuf, dataLen, keyBuf, keyLen,
                                                    keyNumber, clientId);
}

__attribute__((visibility("default"))) int32_t WBTRVINIT(const char* options) {
  return recman::RecordManager::Instance().Init(options);
}

__attribute__((visibility("default"))) int32_t WBTRVSTOP(void) { return recman::RecordManager::Instance().Stop(); }

}  // extern "C"
