#include "wiring/services.hpp"

#include <unicode/locid.h>

#include <cstdlib>

#include "background/background_refresh.hpp"
#include "core/values/unit_rules.hpp"
#include "fires/bc_wildfire_enrichment.hpp"
#include "fires/fire_fetch.hpp"
#include "fires/fire_map_loader.hpp"
#include "history/climate_normals_service.hpp"
#include "persistence/favorite_store.hpp"
#include "persistence/favorite_weather_cache.hpp"
#include "persistence/geocode_cache.hpp"
#include "persistence/historical_weather_cache.hpp"
#include "persistence/key_value_backup.hpp"
#include "persistence/settings_store.hpp"
#include "persistence/weather_cache.hpp"
#include "places/offline_geocoder.hpp"
#include "platform/caching_http_client.hpp"
#include "platform/errors.hpp"
#include "platform/http_cache.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/signing_credential_issuer.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "radar/radar_caching_tile_overlay.hpp"
#include "radar/radar_loader.hpp"
#include "radar/tile_request_pacer.hpp"
#include "radar/tile_token_manager.hpp"
#include "tides/tide_disk_cache.hpp"
#include "tides/tide_service.hpp"
#include "trips/trip_forecast.hpp"
#include "trips/trip_store.hpp"
#include "wiring/background_work.hpp"
#include "wiring/geocode_namer.hpp"
#include "wiring/provider_clients.hpp"

namespace ombrine {

namespace {

// A simulator checks that a token is sent, never which one.
constexpr const char* kSimulatorToken = "simulator-token";

// The system weather placeholder key. It signs tokens for simulated services only, and the
// simulator trusts it only when told to (the embedded one is told). A fixed pair rather than
// one generated per run: generating and encoding a P-256 key cost about 10 M instructions at
// every start of a simulated run, most of which never ask the system weather service.
constexpr const char* kSimulatorDeveloperKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgXePJDdn/AU1M+0oQ\n"
    "oGMIY2UTi/fKZ6/olRSQz1LsYhmhRANCAATqC8XbYvR9MlZs1YJ2n8blLiW1iBGy\n"
    "ieNmIUq0jy9RSfQbqbL5xdObHzDJppTM6qv3uBQ3/+JW1EwVdx2IJzKA\n"
    "-----END PRIVATE KEY-----\n";
constexpr const char* kSimulatorDeveloperPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE6gvF22L0fTJWbNWCdp/G5S4ltYgR\n"
    "sonjZiFKtI8vUUn0G6my+cXTmx8wyaaUzOqr97gUN//iVtRMFXcdiCcygA==\n"
    "-----END PUBLIC KEY-----\n";

// The tide service as the fetch path's tide task. The user's `hideTides` is read at each fetch:
// with it on, no tide is asked for.
class SettingsAwareTides final : public TideFetcher {
 public:
  SettingsAwareTides(TideService& service, SettingsStore& settings) : service_(service), settings_(settings) {}

  Task<Tides> tideData(Location location, Region region) override {
    if (settings_.settings().hideTides) co_return std::nullopt;
    co_return co_await service_.tideData(location.latitude(), location.longitude(), region.identifier);
  }

 private:
  TideService& service_;
  SettingsStore& settings_;
};

// The container's latest-weather cache behind the pipeline's view of it.
class SharedLatestWeather final : public LatestWeatherStore {
 public:
  // `writable` false: the caches folder could not be made, which was logged once; nothing is
  // written then, rather than failing (and being reported) again at every store.
  SharedLatestWeather(WeatherCache& cache, bool writable) : cache_(cache), writable_(writable) {}

  std::optional<PlacedWeather> latest() override {
    auto cached = cache_.latestCachedWeather();
    if (!cached) return std::nullopt;
    return PlacedWeather{std::move(cached->name), cached->location, std::move(cached->region),
                         std::move(cached->weather)};
  }
  bool isFresh(const OneCallWeather& weather, Date now) const override { return isFreshCachedRecord(weather, now); }
  bool isUsableBackdrop(const PlacedWeather& placed, const Location& here, Date now) const override {
    // The rule reads two fields: no copy of the whole record for it.
    return ombrine::isUsableBackdrop(placed.location, placed.weather.current.dt, here, now);
  }
  Task<void> storeLatest(PlacedWeather placed) override {
    if (!writable_) co_return;
    CachedWeather cached{std::move(placed.name), placed.location, std::move(placed.region), std::move(placed.weather)};
    co_await cache_.storeLatest(std::move(cached));
  }

 private:
  WeatherCache& cache_;
  const bool writable_;
};

}  // namespace

// The stored preference, with this run's `--provider` standing over it. Pending immediate
// requests and observers are the store's.
class Services::RunProviderSettings final : public ProviderSettings {
 public:
  RunProviderSettings(SettingsStore& store, std::optional<WeatherDataSource> chosen) : store_(store), chosen_(chosen) {}

  WeatherDataSource dataSource() const override { return chosen_ ? *chosen_ : store_.dataSource(); }
  std::optional<ImmediateWeatherProviderFetchRequest> pendingImmediateWeatherProviderFetchRequest() const override {
    return store_.pendingImmediateWeatherProviderFetchRequest();
  }
  void completeImmediateFetch(const Uuid& id) override { store_.completeImmediateFetch(id); }
  Subscription observeProviderChanges(Observer observer) override {
    return store_.observeProviderChanges(std::move(observer));
  }
  // A change of the preference during the run replaces this run's choice as well.
  void forget() { chosen_.reset(); }

 private:
  SettingsStore& store_;
  std::optional<WeatherDataSource> chosen_;
};

struct Services::Adapters {
  ProviderClients providers;
  SettingsAwareTides tides;
  SharedLatestWeather latest;
};

Services::Services(ServicesOptions options) : options_(std::move(options)) {
  const bool fromEnvironment = std::getenv("OMBRINE_SERVICES") != nullptr;
  endpoints_ = options_.endpoints ? *options_.endpoints : ServiceEndpoints::fromEnvironment();
  simulated_ = options_.endpoints.has_value() || fromEnvironment;
  credentials_ = Credentials::load();
  if (simulated_) useSimulatorPlaceholders();
  languageCode_ = options_.languageCode.empty() ? currentLocale().getLanguage() : options_.languageCode;
  if (languageCode_.empty()) languageCode_ = "en";
}

void Services::useSimulatorPlaceholders() {
  if (!credentials_.forecaToken) credentials_.forecaToken = Secret(kSimulatorToken);
  if (!credentials_.openWeatherKey) credentials_.openWeatherKey = Secret(kSimulatorToken);
  if (!credentials_.weatherKitKey && !credentials_.weatherKitKeyFile) {
    // The simulator verifies the tokens like the real service does, so it is given the public
    // half (ProgramServices does that for the embedded simulator).
    credentials_.weatherKitKey = Secret(kSimulatorDeveloperKey);
    simulatorWeatherKitPublicKey_ = kSimulatorDeveloperPublicKey;
    if (!credentials_.weatherKitKeyId) credentials_.weatherKitKeyId = "SIMKEY0001";
    if (!credentials_.weatherKitTeamId) credentials_.weatherKitTeamId = "SIMTEAM001";
    if (!credentials_.weatherKitServiceId) credentials_.weatherKitServiceId = "org.ombrine.simulator";
  }
}

Services::~Services() {
  // What this process wrote reaches the synced file before the stores go.
  if (synced_.value) synced_.value->synchronize();
}

Runtime& Services::runtime() {
  return runtime_.get([] { return std::make_unique<Runtime>(2); });
}

HttpClient& Services::http() {
  runtime();  // completions run on the runtime: it must exist first and so outlive the client
  return http_.get([] { return std::make_unique<CurlHttpClient>(); });
}

HttpCache& Services::httpCache() {
  return httpCache_.get([] { return std::make_unique<HttpCache>(HttpCache::defaultDirectory()); });
}

HttpClient& Services::cachedHttp() {
  HttpClient& network = http();
  HttpCache& cache = httpCache();
  return cachedHttp_.get([&] { return std::make_unique<CachingHttpClient>(network, cache, clock_); });
}

CredentialIssuer& Services::credentialIssuer() {
  return credentialIssuer_.get([this]() -> std::unique_ptr<CredentialIssuer> {
    if (simulated_ && !credentials_.tileSigningKeyFile) return SigningCredentialIssuer::withEphemeralKey(clock_);
    return std::make_unique<SigningCredentialIssuer>(credentials_.tileSigningKeyFile, clock_);
  });
}

TileTokenManager& Services::tileTokens() {
  HttpClient& network = http();
  FileKeyValueStore& shared = sharedDefaults();
  CredentialIssuer& issuer = credentialIssuer();
  return tileTokens_.get([&] {
    return std::make_unique<TileTokenManager>(runtime().makeStrand(), network, clock_, endpoints_.tileProxy, shared,
                                              issuer);
  });
}

RadarLoader& Services::radar() {
  HttpClient& session = cachedHttp();
  TileTokenManager& tokens = tileTokens();
  return radar_.get([&] {
    std::string tiles(endpoints_.rainViewerTiles.buffer());
    while (!tiles.empty() && tiles.back() == '/') tiles.pop_back();
    return std::make_unique<RadarLoader>(
        session, tokens, RadarEndpoints{endpoints_.rainViewer, tiles, endpoints_.tileProxy}, TimeZone::current());
  });
}

TileSession& Services::tileSession() {
  HttpClient& session = cachedHttp();
  HttpCache& cache = httpCache();
  TileTokenManager& tokens = tileTokens();
  TileRequestPacer& pacer = tilePacer_.get([this] { return std::make_unique<TileRequestPacer>(clock_); });
  return tileSession_.get([&] {
    return std::make_unique<TileSession>(TileSession{session, cache, TileDataMemoryCache::shared(), tokens,
                                                     endpoints_.tileProxy, runtime().executor(), clock_, &pacer});
  });
}

const Geocoder& Services::geocoder() {
  return geocoder_.get([] { return std::make_unique<OfflineGeocoder>(); });
}

GeocodeNamer& Services::namer() {
  return namer_.get([this] { return std::make_unique<GeocodeNamer>(geocoder(), GeocodeCache::defaultDirectory()); });
}

FileCloudKeyValueStore& Services::syncedStore() {
  return synced_.get([this] {
    const auto unreadable = options_.requireReadableSyncedStore ? FileCloudKeyValueStore::Unreadable::raised
                                                                : FileCloudKeyValueStore::Unreadable::logged;
    auto store = std::make_unique<FileCloudKeyValueStore>(FileCloudKeyValueStore::defaultSyncDirectory(),
                                                          options_.watchSyncedStore, unreadable);
    try {
      backupKeyValueStoreIfNeeded(Date::fromSystem(clock_.now()), TimeZone::current(), *store, standardDefaults());
    } catch (const std::exception& error) {
      logf("Backup of the cloud key-value store failed: {}", error.what());
    }
    return store;
  });
}

FileKeyValueStore& Services::standardDefaults() {
  return standardDefaults_.get([] {
    return std::make_unique<FileKeyValueStore>(FileKeyValueStore::suiteFile(FileKeyValueStore::kStandardSuite));
  });
}

FileKeyValueStore& Services::sharedDefaults() {
  return sharedDefaults_.get([] {
    return std::make_unique<FileKeyValueStore>(FileKeyValueStore::suiteFile(FileKeyValueStore::kSharedSuite));
  });
}

SettingsStore& Services::settings() {
  return settings_.get([this] {
    FileCloudKeyValueStore& synced = syncedStore();
    FileKeyValueStore& shared = sharedDefaults();
    return std::make_unique<SettingsStore>(synced, shared, clock_, runtime().makeStrand());
  });
}

ProviderSettings& Services::providerSettings() {
  return providerSettings_.get(
      [this] { return std::make_unique<RunProviderSettings>(settings(), options_.dataSource); });
}

FavoriteStore& Services::favorites() {
  return favorites_.get([this] { return std::make_unique<FavoriteStore>(syncedStore()); });
}

HomeStore& Services::home() {
  return home_.get([this] { return std::make_unique<HomeStore>(syncedStore()); });
}

TripStore& Services::trips() {
  return trips_.get([this] { return std::make_unique<TripStore>(syncedStore()); });
}

DataSourceChangeTracker& Services::changeTracker() {
  return changeTracker_.get(
      [this] { return std::make_unique<DataSourceChangeTracker>(standardDefaults(), TimeZone::current()); });
}

WeatherCache& Services::weatherCache() {
  return weatherCache_.get([this] {
    const auto folder = cachesDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A read-only container still gets its forecast, only nothing is cached.
    if (error) {
      logLine("Caches cannot be written (" + folder.string() + ": " + error.message() + "); nothing is cached");
      cachesWritable_ = false;
    }
    return std::make_unique<WeatherCache>(folder, clock_, runtime().makeStrand());
  });
}

FavoriteWeatherCache& Services::favoriteWeather() {
  return favoriteWeather_.get([this] {
    weatherCache();  // the caches folder exists
    return std::make_unique<FavoriteWeatherCache>(cachesDirectory(), clock_, runtime().makeStrand());
  });
}

TripWeatherFetcher Services::tripWeatherFetcher() {
  GeocodeNamer& geocodeNamer = namer();
  NetworkManager& fetchPath = network();
  TripWeatherFetcher fetcher;
  fetcher.name = [&geocodeNamer](const Location& location) { return geocodeNamer.detailsOf(location); };
  fetcher.fetchOneCall = [&fetchPath](Location location, GeoDetails details, WeatherDataSource source) {
    return fetchPath.fetchOneCall(location, details.region, details.timeZone, source, true);
  };
  return fetcher;
}

LatestWeatherStore& Services::latestWeather() {
  return adapters_.get([this] { return makeAdapters(); }).latest;
}

TideDiskCache& Services::tideDiskCache() {
  return tideDiskCache_.get([this] { return std::make_unique<TideDiskCache>(runtime().makeStrand(), clock_); });
}

TideService& Services::tides() {
  return tides_.get([this] {
    HttpClient& client = http();
    TideDiskCache& disk = tideDiskCache();
    return std::make_unique<TideService>(runtime().makeStrand(), client, clock_, endpoints_, disk,
                                         TideRegionGate::processWide());
  });
}

ClimateNormalsService& Services::climate() {
  return climate_.get([this] {
    HttpClient& client = http();
    return std::make_unique<ClimateNormalsService>(client, endpoints_, credentials_.meteostatKey,
                                                   HistoricalWeatherCache::defaultDirectory());
  });
}

FireProviderCooldownStore& Services::fireCooldowns() {
  return fireCooldowns_.get([this] {
    // Hosted ArcGIS services keep separate quotas; so do the simulator's services, which all
    // share its one host.
    std::vector<std::string> perServiceDomains{"arcgis.com"};
    if (simulated_) perServiceDomains.push_back(std::string(endpoints_.nifcFeatureServices.host()));
    return std::make_unique<FireProviderCooldownStore>(runtime().makeStrand(), std::move(perServiceDomains));
  });
}

FireProviderSnapshots& Services::fireSnapshots() {
  return fireSnapshots_.get([] { return std::make_unique<FireProviderSnapshots>(); });
}

BCWildfireEnrichmentCache& Services::bcWildfireEnrichment() {
  return bcWildfireEnrichment_.get([this] {
    HttpClient& client = http();
    FireProviderCooldownStore& cooldowns = fireCooldowns();
    return std::make_unique<BCWildfireEnrichmentCache>(runtime().makeStrand(), client, clock_, cooldowns,
                                                       endpoints_.bcMapServices,
                                                       std::string(endpoints_.bcWildfireSituation.host()));
  });
}

FireMapLoader& Services::fireMapLoader() {
  return fireMapLoader_.get([this] {
    HttpClient& client = http();
    FireProviderCooldownStore& cooldowns = fireCooldowns();
    FireProviderSnapshots& snapshots = fireSnapshots();
    BCWildfireEnrichmentCache& bc = bcWildfireEnrichment();
    return std::make_unique<FireMapLoader>(client, clock_, endpoints_, cooldowns, snapshots, bc);
  });
}

DesktopNotificationCenter& Services::notificationCenter() {
  return notificationCenter_.get([this] {
    return std::make_unique<DesktopNotificationCenter>(clock_, DesktopNotificationCenter::defaultSpoolFolder(),
                                                       DesktopNotifier(sessionBusAddressFromEnvironment()));
  });
}

namespace {

// A positive number of milliseconds from the environment, else `fallback`.
std::chrono::milliseconds millisecondsFromEnvironment(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value <= 0) {
    logf("Ignoring {}=\"{}\": expected a positive number of milliseconds", name, text);
    return fallback;
  }
  return std::chrono::milliseconds(value);
}

}  // namespace

FileBackgroundScheduler& Services::backgroundScheduler() {
  return backgroundScheduler_.get([this] {
    FileBackgroundScheduler::Limits limits;
    limits.passTimeLimit = millisecondsFromEnvironment("OMBRINE_BACKGROUND_PASS_LIMIT_MS", limits.passTimeLimit);
    return std::make_unique<FileBackgroundScheduler>(clock_, FileBackgroundScheduler::defaultFolder(), limits);
  });
}

LocationProvider& Services::locationProvider() {
  return locationProvider_.get([] { return std::make_unique<FileLocationProvider>(); });
}

std::chrono::milliseconds Services::backgroundMinute() const {
  return millisecondsFromEnvironment("OMBRINE_BACKGROUND_MINUTE_MS", std::chrono::minutes(1));
}

BackgroundRefresh& Services::backgroundRefresh() {
  return backgroundRefresh_.get([this] {
    ServicesRefreshWork& work = refreshWork_.get([this] { return std::make_unique<ServicesRefreshWork>(*this); });
    // Opening the synced store takes the day's backup.
    auto backup = [this] { syncedStore(); };
    return std::make_unique<BackgroundRefresh>(BackgroundRefresh::Dependencies{
        backgroundScheduler(), sharedDefaults(), clock_, runtime().makeStrand(), work, backup, backgroundMinute()});
  });
}

std::unique_ptr<Services::Adapters> Services::makeAdapters() {
  HttpClient& client = http();
  TideService& tideService = tides();
  SettingsStore& store = settings();
  WeatherCache& cache = weatherCache();
  return std::unique_ptr<Adapters>(new Adapters{
      ProviderClients(client, endpoints_, credentials_, clock_, languageCode_),
      SettingsAwareTides(tideService, store),
      SharedLatestWeather(cache, cachesWritable_),
  });
}

NetworkManager& Services::network() {
  return network_.get([this] {
    Adapters& adapters = adapters_.get([this] { return makeAdapters(); });
    NetworkManager::Plugins plugins{.tides = &adapters.tides, .cache = &adapters.latest};
    return std::make_unique<NetworkManager>(adapters.providers, providerSettings(), clock_, plugins);
  });
}

DataSourceChange Services::changeDataSource(WeatherDataSource source) {
  SettingsStore& store = settings();
  DataSourceChange change;
  if (store.dataSource() == source) return change;
  const Date now = Date::fromSystem(clock_.now());
  change.changed = true;
  change.changesBefore = changeTracker().changesToday(now, syncedStore());
  change.limitReached = change.changesBefore >= DataSourceChangeTracker::kDailyLimit;
  // Counted first, so that a pipeline hearing of the change finds it among today's.
  changeTracker().recordChange(now, syncedStore());
  static_cast<RunProviderSettings&>(providerSettings()).forget();
  // On disk when this returns: one keyed read-merge-write of the synced store.
  for (const SettingsField& field : settingsFields()) {
    if (field.key == "preferredWeatherProvider") store.write(field, StoreValue{static_cast<std::int64_t>(source)});
  }
  return change;
}

}  // namespace ombrine
