/*
 * Adds a certificate authority from a PEM file to the current user's ROOT system store, where
 * Windows itself asks the user to confirm a new root. The certificate is tagged with a friendly
 * name built from `id`. Untrust and Status find certificates only by that friendly name, so they
 * see just the certificates tagged this way. Each call opens and closes the store itself, and no
 * state is kept between calls. MakeTrustStore ignores its arguments.
 */
#include "platform/trust_store.h"

// windows.h first: wincrypt.h needs its types.
#include <windows.h>

#include <wincrypt.h>

#include "base/file_io.h"
#include "platform/windows/wide.h"

namespace vantorel {

namespace {

// Windows keeps one store that browsers (Chromium, Edge, Firefox with its enterprise roots on)
// and most programs read: the current user's trusted roots. Adding to it needs no elevation;
// Windows itself asks the user to confirm a new root, so nothing is trusted behind their back.
class WindowsTrustStore : public TrustStore {
  public:
    // The first decode, with no buffer, only learns the DER size; the second fills `der`.
    // CERT_STORE_ADD_REPLACE_EXISTING means trusting the same certificate again replaces it
    // instead of adding a second copy. The report is appended to, never cleared.
    bool Trust(const std::string& authorityFile, const std::string& id,
               std::vector<std::string>& report) override {
        const std::optional<std::string> pem = ReadWholeFile(authorityFile);
        DWORD size = 0;
        if (!pem ||
            !CryptStringToBinaryA(pem->data(), static_cast<DWORD>(pem->size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            report.push_back("The certificate authority " + authorityFile + " cannot be read");
            return false;
        }
        std::string der(size, '\0');
        CryptStringToBinaryA(pem->data(), static_cast<DWORD>(pem->size()),
                             CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                             nullptr, nullptr);
        HCERTSTORE store = OpenRoots();
        PCCERT_CONTEXT added = nullptr;
        const bool ok =
            store && CertAddEncodedCertificateToStore(
                         store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                         CERT_STORE_ADD_REPLACE_EXISTING, &added);
        if (ok) {
            const std::wstring name = Wide(Nickname(id));
            // The blob's size counts the terminating null. A 24-character name, for example, gives
            // (24 + 1) * 2 = 50 bytes. The result of setting the name is not checked.
            CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(name.c_str()))};
            CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
            CertFreeCertificateContext(added);
        }
        if (store) CertCloseStore(store, 0);
        report.push_back(ok ? "Trusted by the current user's root store"
                            : "The current user's root store refused it: " +
                                  ErrorText(GetLastError()));
        return ok;
    }

    bool Untrust(const std::string& id, std::vector<std::string>& report) override {
        HCERTSTORE store = OpenRoots();
        if (!store) {
            report.push_back("The current user's root store cannot be opened: " +
                             ErrorText(GetLastError()));
            return false;
        }
        int removed = 0;
        // Find starts from the top of the store each time, so this loop removes every certificate
        // with the name. It stops at the first delete that fails. The result is true even when
        // nothing was removed.
        while (PCCERT_CONTEXT found = Find(store, id)) {
            // CertDeleteCertificateFromStore frees the context it is given.
            if (!CertDeleteCertificateFromStore(found)) break;
            ++removed;
        }
        CertCloseStore(store, 0);
        report.push_back(removed ? "Taken out of the current user's root store"
                                 : "The current user's root store did not hold it");
        return true;
    }

    // Reports one place only, and the context is freed at once because only its presence matters.
    std::vector<TrustPlace> Status(const std::string& id) override {
        HCERTSTORE store = OpenRoots();
        PCCERT_CONTEXT found = store ? Find(store, id) : nullptr;
        if (found) CertFreeCertificateContext(found);
        if (store) CertCloseStore(store, 0);
        return {{"the current user's root store", found != nullptr}};
    }

  private:
    static std::string Nickname(const std::string& id) { return "Vantorel local CA " + id; }

    static HCERTSTORE OpenRoots() {
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                             L"ROOT");
    }

    // The first certificate carrying the authority's name; the caller frees or deletes it.
    static PCCERT_CONTEXT Find(HCERTSTORE store, const std::string& id) {
        const std::wstring wanted = Wide(Nickname(id));
        PCCERT_CONTEXT context = nullptr;
        while ((context = CertEnumCertificatesInStore(store, context))) {
            DWORD size = 0;
            if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, nullptr,
                                                   &size)) {
                continue;
            }
            // The size includes the stored terminating null. Comparing through c_str() stops at
            // that null, so the name must equal `wanted` exactly. A returned context is not freed
            // here: the enumeration hands it to the caller. When nothing matches, the enumeration
            // has already freed the last context it gave out.
            std::wstring name(size / sizeof(wchar_t), L'\0');
            CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, name.data(),
                                              &size);
            if (name.c_str() == wanted) return context;
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<TrustStore> MakeTrustStore(Platform&, const std::string&) {
    return std::make_unique<WindowsTrustStore>();
}

}  // namespace vantorel
