-- A speedwalk: "#3n 2o sw" walks norden three times, osten twice, then suedwesten.
local words = {
  n = "norden", no = "nordosten", o = "osten", so = "suedosten",
  s = "sueden", sw = "suedwesten", w = "westen", nw = "nordwesten",
  u = "unten", ob = "oben",
}

kelvor.alias("^#(.+)$", function(m)
  for count, short in m[2]:gmatch("(%d*)(%a+)") do
    local word = words[short]
    if not word then
      kelvor.echo("Unbekannte Richtung: " .. short)
      return
    end
    for _ = 1, tonumber(count) or 1 do
      kelvor.send(word)
    end
  end
end)
