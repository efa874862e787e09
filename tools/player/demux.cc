// SPDX-License-Identifier: BSD-2-Clause
// libavformat does the container work (TS, M2TS, Matroska, MPEG-PS, .sup,
// .idx/.sub, .ass); the program only copies packets out. Files of bare DVB
// subtitle PES packets are walked here (see Demuxer::OpenPes).
#include "player/demux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstring>
#include <memory>

#include "player/mpeg_walk.h"

namespace player {

namespace {

// Opens an input through libavformat, turns its subtitle streams into tracks and hands out their
// packets with times in milliseconds. Open must succeed before packets can be read: it builds the
// track list and a table from container stream to first track. A DVB stream with several services
// becomes several neighbouring tracks, and the readers walk that run from its first track to its
// last. Reading also updates packet counts and time bounds in the demuxer's own tracks; DemuxFile
// works on a copy of the list, so it fetches those figures at the end.
Family FamilyOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_DVB_SUBTITLE:
      return Family::kDvb;
    case AV_CODEC_ID_HDMV_PGS_SUBTITLE:
      return Family::kPgs;
    case AV_CODEC_ID_DVD_SUBTITLE:
      return Family::kIdxsub;
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
      return Family::kAss;
    default:
      return Family::kUnknown;
  }
}

// The missing-time mark is caught before rescaling, since it would otherwise be scaled like a real
// time. With a 1/90000 base, 180000 becomes 2000 ms.
int64_t ToMs(int64_t ts, AVRational base) {
  if (ts == AV_NOPTS_VALUE) return kNoTime;
  return av_rescale_q(ts, base, AVRational{1, 1000});
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// A DVB subtitling descriptor may list several services on one PID; the
// demuxers hand them over as extradata: TS 5 bytes per service (composition
// page, ancillary page, subtitling type) after FFmpeg's own layout of 4 or 5
// bytes each, Matroska one 5-byte entry.
struct DvbService {
  int composition, ancillary;
};

// The entry size is inferred from the length, and the language count settles lengths that fit both
// layouts. Twenty bytes with five languages are five entries of 4; with one language neither hint
// matches, so the divisibility test picks four entries of 5. An unfit length gives no services.
std::vector<DvbService> DvbServices(const std::vector<uint8_t> &extra, int count_hint) {
  std::vector<DvbService> services;
  size_t step = 0;
  if (count_hint > 0 && extra.size() == static_cast<size_t>(count_hint) * 5)
    step = 5;
  else if (count_hint > 0 && extra.size() == static_cast<size_t>(count_hint) * 4)
    step = 4;
  else if (extra.size() >= 4 && extra.size() % 5 == 0)
    step = 5;
  else if (extra.size() >= 4 && extra.size() % 4 == 0)
    step = 4;
  for (size_t at = 0; step != 0 && at + 4 <= extra.size(); at += step)
    services.push_back({extra[at] << 8 | extra[at + 1], extra[at + 2] << 8 | extra[at + 3]});
  return services;
}

// "eng,fre" in TS language tags when a PID carries several services.
std::vector<std::string> SplitLanguages(const std::string &tag) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test includes the end position, so an empty tag still gives one empty language and a
  // trailing comma gives a last empty one. The result therefore has at least one entry.
  while (start <= tag.size()) {
    size_t comma = tag.find(',', start);
    if (comma == std::string::npos) comma = tag.size();
    out.push_back(tag.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Bytes of a file or of standard input, with what was read while deciding
// what the input is given back first (standard input cannot seek).
class ByteSource {
 public:
  explicit ByteSource(std::FILE *f) : f_(f) {}
  // From here on, everything read is also kept (see Replay).
  void Record() { record_ = true; }
  // What was kept is read again (before what was to be read again anyway),
  // and nothing more is kept.
  void Replay() {
    kept_.insert(kept_.end(), replay_.begin() + static_cast<std::ptrdiff_t>(at_), replay_.end());
    replay_.swap(kept_);
    kept_.clear();
    at_ = 0;
    record_ = false;
  }
  std::FILE *file() const { return f_; }

  int Get() {
    int c;
    if (at_ < replay_.size()) {
      c = replay_[at_++];
    } else {
      c = std::fgetc(f_);
    }
    if (record_ && c != EOF) kept_.push_back(static_cast<uint8_t>(c));
    return c;
  }
  size_t Read(uint8_t *dst, size_t n) {
    size_t done = 0;
    while (done < n && at_ < replay_.size()) dst[done++] = replay_[at_++];
    if (done < n) done += std::fread(dst + done, 1, n - done, f_);
    if (record_) kept_.insert(kept_.end(), dst, dst + done);
    return done;
  }

 private:
  std::FILE *f_;
  Bytes kept_, replay_;
  size_t at_ = 0;
  bool record_ = false;
};

namespace {

// The next private-stream-1 PES packet with its declared length (start codes
// of other streams, stuffing and stray bytes are skipped). False at the end
// of the input; a packet cut off by the end keeps the bytes that are there.
bool ReadPesPacket(ByteSource *in, Bytes *out) {
  uint32_t window = 0xFFFFFFFFu;
  int c;
  while ((c = in->Get()) != EOF) {
    window = window << 8 | static_cast<uint32_t>(c);
    if ((window & 0xFFFFFF00u) != 0x00000100u) continue;
    const uint8_t id = static_cast<uint8_t>(window);
    if (id < 0xBC) continue;  // not a PES stream id
    const int hi = in->Get();
    const int lo = hi == EOF ? EOF : in->Get();
    if (lo == EOF) return false;
    const size_t len = static_cast<size_t>(hi << 8 | lo);
    Bytes packet = {0, 0, 1, id, static_cast<uint8_t>(hi), static_cast<uint8_t>(lo)};
    packet.resize(6 + len);
    packet.resize(6 + in->Read(packet.data() + 6, len));
    if (id != 0xBD) {
      window = 0xFFFFFFFFu;
      continue;
    }
    *out = std::move(packet);
    return true;
  }
  return false;
}

// libavformat's reads of standard input, through the bytes already taken
// from it while the input was looked at.
int ReadStandardInput(void *opaque, uint8_t *buf, int size) {
  auto *in = static_cast<ByteSource *>(opaque);
  const size_t got = in->Read(buf, static_cast<size_t>(size));
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

// The PES header's time stamp in milliseconds, kNoTime without one.
int64_t PesPtsMs(const Bytes &pes) {
  if (pes.size() < 14 || (pes[7] & 0x80) == 0) return kNoTime;
  const int64_t pts = (static_cast<int64_t>(pes[9] & 0x0E) << 29) |
                      (static_cast<int64_t>(pes[10]) << 22) |
                      (static_cast<int64_t>(pes[11] & 0xFE) << 14) |
                      (static_cast<int64_t>(pes[12]) << 7) | (pes[13] >> 1);
  return av_rescale_q(pts, AVRational{1, 90000}, AVRational{1, 1000});
}

// The PES data field, as libavformat's TS reader hands it over.
Bytes PesDataField(const Bytes &pes) {
  if (pes.size() < 9) return {};
  const size_t data = 9u + pes[8];
  if (data > pes.size()) return {};
  return Bytes(pes.begin() + static_cast<std::ptrdiff_t>(data), pes.end());
}

}  // namespace

Demuxer::Demuxer() = default;

Demuxer::~Demuxer() {
  av_packet_free(&pkt_);
  avformat_close_input(&fmt_);
  if (avio_ != nullptr) {
    av_freep(&avio_->buffer);
    avio_context_free(&avio_);
  }
  if (in_ != nullptr && in_->file() != stdin) std::fclose(in_->file());
}

bool Demuxer::OpenPes(const std::string &path) {
  std::FILE *f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  in_ = std::make_unique<ByteSource>(f);
  in_->Record();
  uint8_t head[4] = {0, 0, 0, 0};
  Bytes first;
  // Only PES packets (padding may come first) whose first private stream 1
  // packet is a DVB subtitle one: a DVD program stream starts with a pack
  // header, and a PES stream of anything else is left to libavformat.
  const bool pes =
      in_->Read(head, 4) == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] >= 0xBD;
  in_->Replay();
  if (pes) {
    in_->Record();
    const bool dvb = ReadPesPacket(in_.get(), &first) && !DvbPesPayload(first).empty();
    in_->Replay();
    if (dvb) {
      const long at = f != stdin ? std::ftell(f) : -1;
      if (at >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
        size_ = std::ftell(f);
        std::fseek(f, at, SEEK_SET);  // the bytes before it come from the replay
      }
      pes_ = true;
      Track t;
      t.codec = "dvb_subtitle";
      t.family = Family::kDvb;
      tracks_.push_back(t);
      first_track_of_.assign(1, 0);
      return true;
    }
  }
  // Not for this walk: a file is opened again by libavformat, standard input
  // goes on through in_, which gives back what was read.
  if (f != stdin) {
    std::fclose(f);
    in_.reset();
  }
  return false;
}

bool Demuxer::NextPes(Packet *packet) {
  Bytes pes, data;
  do {  // a packet without a data field carries nothing for the decoder
    pes.clear();
    if (!ReadPesPacket(in_.get(), &pes)) return false;
    data = PesDataField(pes);
  } while (data.empty());
  packet->pts_ms = PesPtsMs(pes);
  packet->duration_ms = kNoTime;
  packet->data = std::move(data);
  Track &track = tracks_[0];
  ++track.packet_count;
  if (packet->pts_ms != kNoTime) {
    if (track.first_ms == kNoTime || packet->pts_ms < track.first_ms)
      track.first_ms = packet->pts_ms;
    if (track.last_ms == kNoTime || packet->pts_ms > track.last_ms) track.last_ms = packet->pts_ms;
  }
  return true;
}

bool Demuxer::Open(const std::string &path, std::string *error) {
  if (OpenPes(path)) return true;
  // Standard input reaches libavformat through in_ (it gives back the bytes
  // OpenPes looked at); a file named "-" is reached as "./-".
  int rc;
  if (path == "-") {
    const int kBuffer = 1 << 16;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBuffer));
    fmt_ = avformat_alloc_context();
    if (buffer != nullptr)
      avio_ =
          avio_alloc_context(buffer, kBuffer, 0, in_.get(), ReadStandardInput, nullptr, nullptr);
    if (avio_ == nullptr || fmt_ == nullptr) {
      if (avio_ == nullptr) av_free(buffer);
      *error = "out of memory";
      return false;
    }
    fmt_->pb = avio_;
    rc = avformat_open_input(&fmt_, "", nullptr, nullptr);
  } else {
    rc = avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr);
  }
  const std::string shown = path == "-" ? "standard input" : path;
  if (rc < 0) {
    *error = "cannot open " + shown + ": " + AvError(rc);
    return false;
  }
  rc = avformat_find_stream_info(fmt_, nullptr);
  if (rc < 0) {
    *error = "cannot read " + shown + ": " + AvError(rc);
    return false;
  }
  pkt_ = av_packet_alloc();
  if (pkt_ == nullptr) {
    *error = "out of memory";
    return false;
  }
  size_ = fmt_->pb ? avio_size(fmt_->pb) : -1;

  int video_w = 0, video_h = 0;
  AVRational video_sar = {0, 1};
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    const AVCodecParameters *par = fmt_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video_w == 0) {
      video_w = par->width;
      video_h = par->height;
      // The container's word first (Matroska's display size), else the codec's.
      video_sar = av_guess_sample_aspect_ratio(fmt_, fmt_->streams[i], nullptr);
    }
  }

  const bool is_ts =
      fmt_->iformat && fmt_->iformat->name && strcmp(fmt_->iformat->name, "mpegts") == 0;
  first_track_of_.assign(fmt_->nb_streams, -1);
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    AVStream *st = fmt_->streams[i];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE) {
      st->discard = AVDISCARD_ALL;
      continue;
    }
    Track base;
    base.container_stream = static_cast<int>(i);
    base.codec = avcodec_get_name(par->codec_id);
    base.family = FamilyOf(par->codec_id);
    const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0);
    base.language = lang ? lang->value : "";
    base.width = par->width;
    base.height = par->height;
    base.video_width = video_w;
    base.video_height = video_h;
    if (video_sar.num > 0 && video_sar.den > 0) {
      base.video_sar_num = video_sar.num;
      base.video_sar_den = video_sar.den;
    }
    if (is_ts) base.pid = st->id;
    base.is_default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
    base.is_forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
    if (par->extradata && par->extradata_size > 0)
      base.extradata.assign(par->extradata, par->extradata + par->extradata_size);

    first_track_of_[i] = static_cast<int>(tracks_.size());
    std::vector<std::string> langs = SplitLanguages(base.language);
    std::vector<DvbService> services;
    if (base.family == Family::kDvb)
      services = DvbServices(base.extradata, static_cast<int>(langs.size()));
    if (services.size() > 1) {
      for (size_t s = 0; s < services.size(); ++s) {
        Track t = base;
        t.composition_page = services[s].composition;
        t.ancillary_page = services[s].ancillary;
        if (langs.size() == services.size()) t.language = langs[s];
        t.number = static_cast<int>(tracks_.size());
        tracks_.push_back(t);
      }
    } else {
      if (services.size() == 1) {
        base.composition_page = services[0].composition;
        base.ancillary_page = services[0].ancillary;
      }
      base.number = static_cast<int>(tracks_.size());
      tracks_.push_back(base);
    }
  }
  return true;
}

bool Demuxer::Next(int *first_track, Packet *packet) {
  if (pes_) {
    *first_track = 0;
    return NextPes(packet);
  }
  if (fmt_ == nullptr || pkt_ == nullptr || tracks_.empty()) return false;
  while (av_read_frame(fmt_, pkt_) >= 0) {
    const int index = pkt_->stream_index;
    const int first = index >= 0 && index < static_cast<int>(first_track_of_.size())
                          ? first_track_of_[index]
                          : -1;
    if (first < 0) {
      av_packet_unref(pkt_);
      continue;
    }
    AVRational base = fmt_->streams[index]->time_base;
    packet->pts_ms = ToMs(pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts, base);
    packet->duration_ms = pkt_->duration > 0 ? ToMs(pkt_->duration, base) : kNoTime;
    packet->data.assign(pkt_->data, pkt_->data + pkt_->size);
    av_packet_unref(pkt_);
    *first_track = first;
    // Every service of a split PID sees every packet; each keeps its pages.
    for (size_t t = static_cast<size_t>(first);
         t < tracks_.size() && tracks_[t].container_stream == index; ++t) {
      Track &track = tracks_[t];
      ++track.packet_count;
      if (packet->pts_ms != kNoTime) {
        if (track.first_ms == kNoTime || packet->pts_ms < track.first_ms)
          track.first_ms = packet->pts_ms;
        if (track.last_ms == kNoTime || packet->pts_ms > track.last_ms)
          track.last_ms = packet->pts_ms;
      }
    }
    return true;
  }
  return false;
}

// Matches by container stream, so for a split PID any of its tracks gets the same packets. Skipped
// packets are consumed and counted for their own tracks, and they overwrite the output packet on
// the way.
bool Demuxer::NextOf(const Track &track, Packet *packet) {
  int first = -1;
  while (Next(&first, packet))
    if (tracks_[static_cast<size_t>(first)].container_stream == track.container_stream) return true;
  return false;
}

int64_t Demuxer::position() const {
  if (pes_) return in_->file() == stdin ? 0 : std::ftell(in_->file());
  return fmt_ && fmt_->pb ? avio_tell(fmt_->pb) : 0;
}

Demuxed DemuxFile(const std::string &path, bool with_packets,
                  const std::function<void(int64_t, int64_t)> &progress) {
  Demuxed result;
  Demuxer demuxer;
  if (!demuxer.Open(path, &result.error)) return result;
  result.tracks = demuxer.tracks();
  if (with_packets) {
    Packet p;
    int first = 0;
    int64_t count = 0;
    while (demuxer.Next(&first, &p)) {
      // Every service of a split PID sees every packet; each keeps its pages.
      for (size_t t = static_cast<size_t>(first);
           t < result.tracks.size() &&
           result.tracks[t].container_stream ==
               result.tracks[static_cast<size_t>(first)].container_stream;
           ++t)
        result.tracks[t].packets.push_back(p);
      // The mask lets one call through per 64 packets: at 64, 128 and so on.
      if (progress && (++count & 63) == 0) progress(demuxer.position(), demuxer.size());
    }
    if (progress) progress(demuxer.size(), demuxer.size());
    // The counts and times the reader kept as it went.
    for (size_t t = 0; t < result.tracks.size(); ++t) {
      // Both lists have the same order, since one was copied from the other, so the index is
      // enough to pair them.
      Track &track = result.tracks[t];
      const Track &read = demuxer.tracks()[t];
      track.packet_count = read.packet_count;
      track.first_ms = read.first_ms;
      track.last_ms = read.last_ms;
    }
  }
  return result;
}

}  // namespace player
