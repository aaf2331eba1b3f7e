// Every fixed path of the system, named once.
#pragma once

namespace paths {

// Configuration.
inline constexpr const char* kConfigDefaultsRoot = "/usr/lib/patch";
inline constexpr const char* kConfigDefaultsName = "Config.properties";
inline constexpr const char* kPatchConf = "/etc/patch/patch.conf";
inline constexpr const char* kSecretConf = "/etc/patch/secret.conf";
inline constexpr const char* kAuthorizations = "/etc/security/authorizations";
inline constexpr const char* kLocaleDir = "/usr/share/locale";  // message catalogues

// Sibling tools.
inline constexpr const char* kAnalysisService = "/usr/sbin/fxwsvc";
inline constexpr const char* kParameterTool = "/usr/sbin/fxwsetup";
inline constexpr const char* kInstaller = "/usr/sbin/updinstall";
inline constexpr const char* kRemover = "/usr/sbin/updremove";
inline constexpr const char* kListingTool = "/usr/lib/patch/enum_updates";
inline constexpr const char* kReportTool = "/usr/bin/instlist";
inline constexpr const char* kRemoteClient = "/usr/sadm/lib/mendkit/mendor.cim";
inline constexpr const char* kInit = "/usr/sbin/init";
inline constexpr const char* kUnzip = "/usr/bin/unzip";
inline constexpr const char* kChmod = "/usr/bin/chmod";
inline constexpr const char* kRm = "/usr/bin/rm";

// Files mendor makes.
inline constexpr const char* kReconfigureMarker = "/reconfigure";
inline constexpr const char* kTemporaryRoot = "/var/tmp";
// The host-wide lock of the runs that change the host, and their record.
inline constexpr const char* kHostLock = "/run/mendor.lock";
inline constexpr const char* kChangeRecordDir = "/var/log/mendkit";
inline constexpr const char* kChangeRecordName = "history.log";
inline constexpr const char* kChangeRecordGroup = "adm";  // where the host has it

}  // namespace paths
