// The reference-counted base object and its meta-class services.
//
// Ownership: an object is born with one reference, owned by whoever created
// it. AddRef adds one; Release removes one and destroys the object when none
// is left. Objects are always made with `new` and given up with Release,
// never with `delete`.
//
// The virtual operations are declared in a fixed slot order (the COM-style
// entries first, then the destructor, then the meta-class queries, then the
// component entries); derived classes that must keep that layout rely on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "PYXResult.h"

#if !defined(_WIN32)
/// A 128-bit class identifier, laid out as on Windows.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif

inline bool operator==(const GUID& iLeft, const GUID& iRight)
{
  if (iLeft.Data1 != iRight.Data1 || iLeft.Data2 != iRight.Data2 || iLeft.Data3 != iRight.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (iLeft.Data4[i] != iRight.Data4[i]) return false;
  return true;
}

/// Description of a class registered with the framework: its name, kind,
/// base class, implementation name, framework, object size and identifier.
/// Meta classes live as long as the process and are never modified after
/// registration, so they may be read from any thread.
class PYXMetaClass {
 public:
  PYXMetaClass(const char* iClassName, int iClassKind, const PYXMetaClass* iBase, const char* iImplName,
               const char* iFramework, size_t iObjectSize);

  const char* GetClassName() const { return _className; }
  int GetClassKind() const { return _classKind; }
  const PYXMetaClass* GetBase() const { return _base; }
  const char* GetImplName() const { return _implName; }
  const char* GetFramework() const { return _framework; }
  size_t GetObjectSize() const { return _objectSize; }
  const GUID& GetClassId() const { return _classId; }

  /// Nonzero when iName is this class's name or that of one of its bases.
  int IsAKindOf(const char* iName) const;

 private:
  const char* _className;
  int _classKind;
  const PYXMetaClass* _base;
  const char* _implName;
  const char* _framework;
  size_t _objectSize;
  GUID _classId;  // derived from the class name, stable across runs
};

/// The lock under which classes register their meta objects.
extern std::mutex om_guard;

/// Registers a class, or returns the meta class already registered under
/// iClassName. The caller must hold om_guard. Never returns null.
const PYXMetaClass* fct_RetrieveMetaObject(const char* iClassName, int iClassKind, const PYXMetaClass* iBase,
                                           const char* iImplName, const char* iFramework, size_t iObjectSize);

class PYXBaseUnknown {
 public:
  PYXBaseUnknown();
  /// A copy is a new object with a reference count of its own (one).
  PYXBaseUnknown(const PYXBaseUnknown& iOther);
  /// Assignment leaves both reference counts as they are.
  PYXBaseUnknown& operator=(const PYXBaseUnknown& iOther);

  // Slots 1 to 8.
  virtual HRESULT QueryInterface(const GUID& iInterfaceId, void** oObject);
  virtual unsigned long AddRef();
  /// Returns the count left; the object is destroyed when it reaches 0.
  virtual unsigned long Release();
  virtual HRESULT GetTypeInfoCount(unsigned int* oCount);
  virtual HRESULT GetTypeInfo(unsigned int iIndex, unsigned long iLocale, void** oTypeInfo);
  virtual HRESULT GetIDsOfNames(const GUID& iInterfaceId, const char** iNames, unsigned int iCount,
                                unsigned long iLocale, long* oIds);
  virtual HRESULT Invoke(long iId, const GUID& iInterfaceId, unsigned long iLocale, unsigned short iFlags,
                         void* ioParameters, void* oResult, void* oException, unsigned int* oArgumentError);
  virtual HRESULT QueryInterface(const char* iInterfaceName, void** oObject);

  // Slot 9: the destructor. Protected use only: give objects up with Release.
  virtual ~PYXBaseUnknown();

  // Slots 10 to 12.
  virtual const PYXMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual int IsAKindOf(const char* iName) const;

  // Slots 13 to 17.
  virtual void* GetImpl() const;
  virtual void SetImpl(void* iImpl);
  virtual int IsNull() const;
  virtual int IsEqual(const PYXBaseUnknown* iOther) const;
  virtual HRESULT ChangeComponentState(int iState);

  static const PYXMetaClass* MetaObject();
  static const char* ClassName();
  static const GUID& ClassId();

  /// Every framework object is allocated through these.
  static void* operator new(size_t iSize);
  static void operator delete(void* iObject);

  /// The current reference count (for tests and diagnostics).
  unsigned long GetRefCount() const { return _refCount.load(); }

 private:
  std::atomic<unsigned long> _refCount;
  void* _impl = nullptr;
};
