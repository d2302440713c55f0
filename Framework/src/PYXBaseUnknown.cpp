/*
 * Implements the counted base object and the registry that describes classes at run time. An
 * object's virtual GetMetaObject leads to a PYXMetaClass, and type questions and interface lookups
 * are answered from it by identifier or by walking its base chain. Meta classes are created on
 * demand in one map under om_guard, keyed by class name. Successful lookups add a reference that
 * the caller must give up with Release, which deletes the object at zero.
 */
#include "PYXBaseUnknown.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

// Its constructor is constexpr, so the mutex is ready even when a static initialiser in another
// source file registers a class.
std::mutex om_guard;

namespace {

// FNV-1a over the class name: the same name gives the same identifier in
// every run and on every machine.
GUID MakeClassId(const char* iName)
{
  // Two 64-bit hashes with different seeds and multipliers run side by side to fill the 128 bits.
  // A null name skips the loop and gets the same identifier as an empty one.
  uint64_t hash = 1469598103934665603ull;
  uint64_t hash2 = 1099511628211ull;
  for (const char* p = iName; p && *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    hash2 = (hash2 ^ static_cast<unsigned char>(*p)) * 14029467366897019727ull;
  }
  GUID id{};
  id.Data1 = static_cast<uint32_t>(hash >> 32);
  id.Data2 = static_cast<uint16_t>(hash >> 16);
  id.Data3 = static_cast<uint16_t>(hash);
  // Shifting takes the low byte first whatever the machine's byte order, which keeps the
  // identifier the same across platforms.
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<uint8_t>(hash2 >> (8 * i));
  return id;
}

// Registered meta classes by name; guarded by om_guard.
std::map<std::string, std::unique_ptr<PYXMetaClass>>& Registry()
{
  static std::map<std::string, std::unique_ptr<PYXMetaClass>> registry;
  return registry;
}

}  // namespace

// The three strings are kept as pointers, not copied, so they must live as long as the meta class;
// string literals do.
PYXMetaClass::PYXMetaClass(const char* iClassName, int iClassKind, const PYXMetaClass* iBase,
                           const char* iImplName, const char* iFramework, size_t iObjectSize)
    : _className(iClassName),
      _classKind(iClassKind),
      _base(iBase),
      _implName(iImplName),
      _framework(iFramework),
      _objectSize(iObjectSize),
      _classId(MakeClassId(iClassName))
{
}

int PYXMetaClass::IsAKindOf(const char* iName) const
{
  if (!iName) return 0;
  // The walk starts at the class itself and ends at the root, whose base is null.
  for (const PYXMetaClass* meta = this; meta; meta = meta->_base)
    if (meta->_className && std::strcmp(meta->_className, iName) == 0) return 1;
  return 0;
}

const PYXMetaClass* fct_RetrieveMetaObject(const char* iClassName, int iClassKind, const PYXMetaClass* iBase,
                                           const char* iImplName, const char* iFramework, size_t iObjectSize)
{
  auto& registry = Registry();
  // operator[] creates an empty slot for a new name. The first registration wins: a later call
  // with the same name gets the existing object and its other arguments are ignored.
  auto& slot = registry[iClassName ? iClassName : ""];
  if (!slot) slot = std::make_unique<PYXMetaClass>(iClassName, iClassKind, iBase, iImplName, iFramework, iObjectSize);
  return slot.get();
}

PYXBaseUnknown::PYXBaseUnknown() : _refCount(1) {}

// Both objects then hold the same _impl pointer; what it points to is not duplicated.
PYXBaseUnknown::PYXBaseUnknown(const PYXBaseUnknown& iOther) : _refCount(1), _impl(iOther._impl) {}

PYXBaseUnknown& PYXBaseUnknown::operator=(const PYXBaseUnknown& iOther)
{
  _impl = iOther._impl;
  return *this;
}

// _impl is not freed here, so whoever set it remains responsible for it.
PYXBaseUnknown::~PYXBaseUnknown() = default;

HRESULT PYXBaseUnknown::QueryInterface(const GUID& iInterfaceId, void** oObject)
{
  if (!oObject) return E_FAIL;
  *oObject = nullptr;
  // Only the identifier of the object's own class matches; base classes are not searched, unlike
  // in the lookup by name.
  if (iInterfaceId == GetMetaObject()->GetClassId()) {
    AddRef();
    *oObject = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

unsigned long PYXBaseUnknown::AddRef() { return ++_refCount; }

unsigned long PYXBaseUnknown::Release()
{
  // The result is kept in a local because the member no longer exists after the delete. With two
  // references, the first call returns 1 and the second deletes and returns 0.
  const unsigned long left = --_refCount;
  if (left == 0) delete this;
  return left;
}

HRESULT PYXBaseUnknown::GetTypeInfoCount(unsigned int* oCount)
{
  if (oCount) *oCount = 0;
  return E_NOTIMPL;
}

HRESULT PYXBaseUnknown::GetTypeInfo(unsigned int, unsigned long, void** oTypeInfo)
{
  if (oTypeInfo) *oTypeInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT PYXBaseUnknown::GetIDsOfNames(const GUID&, const char**, unsigned int, unsigned long, long*)
{
  return E_NOTIMPL;
}

HRESULT PYXBaseUnknown::Invoke(long, const GUID&, unsigned long, unsigned short, void*, void*, void*, unsigned int*)
{
  return E_NOTIMPL;
}

HRESULT PYXBaseUnknown::QueryInterface(const char* iInterfaceName, void** oObject)
{
  if (!oObject) return E_FAIL;
  *oObject = nullptr;
  // A base class name also matches, and the pointer handed out is still that of this same object.
  if (IsAKindOf(iInterfaceName)) {
    AddRef();
    *oObject = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

const PYXMetaClass* PYXBaseUnknown::GetMetaObject() const { return MetaObject(); }

// Going through the virtual GetMetaObject lets a derived class that overrides it report its own
// name without overriding IsA.
const char* PYXBaseUnknown::IsA() const { return GetMetaObject()->GetClassName(); }

int PYXBaseUnknown::IsAKindOf(const char* iName) const { return GetMetaObject()->IsAKindOf(iName); }

void* PYXBaseUnknown::GetImpl() const { return _impl; }

void PYXBaseUnknown::SetImpl(void* iImpl) { _impl = iImpl; }

int PYXBaseUnknown::IsNull() const { return 0; }

int PYXBaseUnknown::IsEqual(const PYXBaseUnknown* iOther) const { return iOther == this ? 1 : 0; }

HRESULT PYXBaseUnknown::ChangeComponentState(int) { return S_OK; }

const PYXMetaClass* PYXBaseUnknown::MetaObject()
{
  static const PYXMetaClass* const meta = [] {
    // The lock is taken once, while the static is initialised. om_guard is not recursive, so a
    // caller must not already hold it on the first call.
    std::lock_guard<std::mutex> lock(om_guard);
    return fct_RetrieveMetaObject("PYXBaseUnknown", 0, nullptr, "PYXNull", "Framework", sizeof(PYXBaseUnknown));
  }();
  return meta;
}

const char* PYXBaseUnknown::ClassName() { return MetaObject()->GetClassName(); }

const GUID& PYXBaseUnknown::ClassId() { return MetaObject()->GetClassId(); }

void* PYXBaseUnknown::operator new(size_t iSize) { return ::operator new(iSize); }

void PYXBaseUnknown::operator delete(void* iObject) { ::operator delete(iObject); }
