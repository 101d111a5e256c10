-- Loads the VST 3 (type 7) and the VST 2 (type 4) Fen RXB-2 on one track of a new session
-- with the Dummy backend and rolls the transport for a second (tools/ardour/check-installed-modules.sh).
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = create_session ("/tmp/ardour-rxb2/session", "session", 48000)
assert (s, "no session")
local tl = s:new_audio_track (2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tl:iter () do
  for _, ty in ipairs ({ ARDOUR.PluginType.VST3, ARDOUR.PluginType.LXVST }) do
    local p = ARDOUR.LuaAPI.new_plugin (s, "Fen RXB-2", ty, "")
    print ("new_plugin " .. tostring (ty) .. ": " .. tostring (not p:isnil ()))
    if not p:isnil () then
      t:add_processor_by_index (p, 0, nil, true)
      local pi = p:to_insert ()
      print ("  parameters: " .. pi:plugin (0):parameter_count ())
    end
  end
end
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
print ("transport ran, frame " .. tostring (s:transport_sample ()))
close_session ()
print ("done")
