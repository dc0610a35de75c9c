"""A seeded random player that soaks every scene, steering where touches alone never go.

Random play: dense taps (anywhere, and on buttons found in the tree),
drags, several fingers at once by touch phases with ids, two-finger
swipes, background and foreground, typed text, idle spells. All of it goes
through the driver, lock-step: the game moves only when the player steps.

Steering: every so often, or once the current target has been soaked long
enough, the player walks to the next target scene by touches on nodes it
finds in the tree (class, picture, name): the cog and home to leave a level
or the map, play on the title, the previews on the map, the more-games
buttons, the sign-up button, the parental gate's two-finger swipe down.
"""

import os
import random
import sys

from toytown_driver import GameExited, centre, walk

FRAME = 1.0 / 60.0
DEBUG = bool(os.environ.get("SOAK_DEBUG"))

LEVELS = ["Level%d" % n for n in range(1, 9)]

# Every scene and overlay the player checks for, in report order.
SURFACES = ["IntroScene", "ChooseScene"] + LEVELS + [
    "map introduction", "settings menu", "more-games screen", "parental gate", "privacy page",
    "slide-up ad", "mailing-list sign-up", "push offer", "rate prompt",
]

SCENES = set(["IntroScene", "ChooseScene"] + LEVELS)

ONCE = {"map introduction", "push offer"}

TOUCHABLE = {"MenuItemImage", "MenuItemSprite", "PLMenuItemImage", "MenuItemLabel", "MenuItem"}

TEXTS = ["hello@example.com", "a", "", "x" * 300, "no at sign", "ü@ß.de", "   ", "1234567890", "@@@", "a@b", "\t\n",
         "\ud800", "\u0000nul", "🧸🦖🚒", "a" * 20000, "<b>x</b>&amp;", "%s%n%d", "\u202eevil", "\b\x7f"]


class View:
    """What one look at the tree shows: the scene and which overlays are up."""

    def __init__(self, scene, tree, width, height):
        self.scene = scene.get("scene") or ""
        self.moving = scene.get("transition") or scene.get("pending")
        self.background = scene.get("background")
        self.nodes = list(walk(tree)) if tree else []
        self.width, self.height = width, height

    def shown(self, **query):
        found = []
        for n in self.nodes:
            if not n.get("shown"):
                continue
            box = n.get("box") or {}
            if box.get("w", 0) <= 0 or box.get("h", 0) <= 0:
                continue
            if all(self._match(n, k, v) for k, v in query.items()):
                found.append(n)
        return found

    @staticmethod
    def _match(node, key, value):
        if key == "picture_end":
            return (node.get("picture") or "").endswith(value)
        if key == "cls":
            return node.get("class") == value
        return node.get(key) == value

    def top(self, **query):
        nodes = [n for n in self.shown(**query) if self.on_screen(n)]
        return nodes[-1] if nodes else None

    def on_screen(self, node):
        x, y = centre(node)
        return 0 <= x <= self.width and 0 <= y <= self.height

    def has(self, **query):
        return bool(self.shown(**query))

    def surfaces(self):
        """The scenes and overlays this view shows (names from SURFACES)."""
        found = set()
        if self.scene in ("IntroScene", "ChooseScene") or self.scene in LEVELS:
            found.add(self.scene)
        if self.has(name="introContinue"):
            found.add("map introduction")
        if self.has(name="mute"):
            found.add("settings menu")
        if self.more_games():
            found.add("more-games screen")
        if self.gate_open():
            found.add("parental gate")
        if self.slide_up():
            found.add("slide-up ad")
        if self.has(cls="PLSubscribe"):
            found.add("mailing-list sign-up")
        push = self.top(name="pushPanel")
        if push and push["box"]["y"] + push["box"]["h"] > 1:
            found.add("push offer")
        if self.rate_prompt():
            found.add("rate prompt")
        return found

    def slide_up(self):
        """The slide-up ad has risen: its banner's top edge above the screen's bottom."""
        if not self.has(cls="PLSlide") or not self.has(name="slideIcon"):
            return False
        return any(n.get("visible") and n["box"]["y"] + n["box"]["h"] > 1 and n["box"]["y"] > -1
                   for n in self.nodes if n.get("name") == "slideBanner")

    def more_games(self):
        return self.has(cls="PLCollectContainer")

    def gate_open(self):
        return self.has(picture="store/instr_swipe_down.png")

    def rate_prompt(self):
        return self.has(cls="PLRateAppDialog") or self.has(cls="AlertView")


class Player:
    """Plays one session; `targets` are the surfaces it steers to in turn."""

    def __init__(self, game, rng, targets, end_time, dwell, tally):
        self.game = game
        self.rng = rng
        self.targets = list(targets)
        self.end_time = end_time
        self.dwell = dwell          # simulated seconds of random play once a target is reached
        self.tally = tally          # surface -> simulated seconds seen
        self.reached = set()
        root = game.request("find", **{"class": "Scene"}).get("nodes") or []
        box = root[0]["box"] if root else {"w": 320.0, "h": 568.0}
        self.width, self.height = box["w"] or 320.0, box["h"] or 568.0
        self.view = None
        self.last_look = -1.0
        self.fingers = {}
        self.just_reached = set()
        self.title_since = 0.0      # since when the title has been up
        self.stuck = []             # (time, target, scene) where steering ran out of time

    # -- looking ---------------------------------------------------------------------------

    def look(self):
        scene = self.game.request("scene")
        tree = self.game.request("tree").get("tree")
        self.view = View(scene, tree, self.width, self.height)
        now = self.game.time
        if self.view.scene != "IntroScene" or self.view.moving:
            self.title_since = now
        spent = max(0.0, now - self.last_look) if self.last_look >= 0 else 0.0
        self.last_look = now
        for surface in self.view.surfaces():
            self.tally[surface] = self.tally.get(surface, 0.0) + spent
            self.reached.add(surface)
        return self.view

    def step(self, seconds):
        seconds = max(FRAME, min(seconds, self.end_time - self.game.time + FRAME))
        self.game.step(round(seconds * 60) / 60.0)

    def done(self):
        return self.game.time >= self.end_time

    # -- the session -------------------------------------------------------------------------

    def play(self):
        self.look()
        index = 0
        while not self.done():
            target = self.targets[index % len(self.targets)]
            # What shows only once a launch (the first-visit introduction, the
            # push offer) is steered to on the first round only.
            if index < len(self.targets) or target not in ONCE:
                if self.steer_to(target, budget=120.0):
                    # The stops hold most of the game: they get the longest spells.
                    self.soak(self.dwell * (3.0 if target in LEVELS else 0.4), target)
            elif len(set(self.targets) - ONCE) == 0:
                self.soak(self.dwell)
            index += 1
        self.lift_all()

    def soak(self, seconds, scene=None):
        """Random play for `seconds` simulated seconds; a child who left `scene` is steered back."""
        until = min(self.end_time, self.game.time + seconds)
        while self.game.time < until:
            self.random_action()
            if self.game.time - self.last_look >= 1.0:
                view = self.look()
                if scene in SCENES and view.scene != scene and not view.moving and self.game.time < until:
                    self.steer_to(scene, budget=min(60.0, until - self.game.time))

    # -- random play -------------------------------------------------------------------------

    def point(self):
        margin = 20
        if self.rng.random() < 0.01:
            # Now and then far off the screen, as a broken touch screen reports.
            return (self.rng.uniform(-1e6, 1e6), self.rng.uniform(-1e6, 1e6))
        return (self.rng.uniform(-margin, self.width + margin), self.rng.uniform(-margin, self.height + margin))

    def random_action(self):
        if self.view is not None and self.view.has(cls="PLSubscribe") and self.rng.random() < 0.3:
            return self.fill_in_sign_up()
        r = self.rng.random()
        if r < 0.30:
            self.tap_somewhere()
        elif r < 0.50:
            self.tap_a_button()
        elif r < 0.62:
            start, end = self.point(), self.point()
            self.drag(start, end, self.rng.uniform(0.05, 1.5), 1)
        elif r < 0.76:
            self.many_fingers()
        elif r < 0.82:
            x, y = self.rng.uniform(40, self.width - 40), self.rng.uniform(160, self.height - 20)
            self.drag((x, y), (x + self.rng.uniform(-20, 20), y - self.rng.uniform(80, 200)), self.rng.uniform(0.15, 0.6), 2)
        elif r < 0.85:
            self.drag(self.point(), self.point(), self.rng.uniform(0.1, 1.0), self.rng.randint(3, 5))
        elif r < 0.88:
            self.tap_burst()
        elif r < 0.91:
            self.background_and_back()
        elif r < 0.94:
            self.game.request("type", text=self.rng.choice(TEXTS))
            self.step(FRAME)
        else:
            self.step(self.rng.choice([FRAME, 0.1, 0.25, 0.5, 1.0, 2.5]))

    def fill_in_sign_up(self):
        """The sign-up's address field: a tap, some text, and now and then its button."""
        field = self.view.top(name="email")
        if field:
            self.tap_node(field, 0.3)
        self.game.request("type", text=self.rng.choice(TEXTS))
        self.step(self.rng.choice([FRAME, 0.3]))
        button = self.view.top(name="subscribe")
        if button and self.rng.random() < 0.5:
            self.tap_node(button, self.rng.choice([0.2, 1.0, 3.0]))
        self.look()

    def tap_at(self, x, y, settle=2 * FRAME):
        self.game.request("tap", x=round(x, 2), y=round(y, 2))
        self.step(settle)

    def tap_node(self, node, settle=2 * FRAME):
        x, y = centre(node)
        self.tap_at(x, y, settle)

    def tap_somewhere(self):
        x, y = self.point()
        self.tap_at(x, y, self.rng.choice([FRAME, 2 * FRAME, 0.2]))

    def tap_a_button(self):
        view = self.view
        if view is None:
            return self.tap_somewhere()
        nodes = [n for n in view.nodes if n.get("shown") and (n.get("class") in TOUCHABLE or n.get("name"))
                 and view.on_screen(n) and n["box"]["w"] > 0]
        if not nodes:
            return self.tap_somewhere()
        node = self.rng.choice(nodes)
        box = node["box"]
        self.tap_at(box["x"] + self.rng.uniform(0.1, 0.9) * box["w"], box["y"] + self.rng.uniform(0.1, 0.9) * box["h"],
                    self.rng.choice([2 * FRAME, 0.3, 0.8]))

    def tap_burst(self):
        x, y = self.point()
        for _ in range(self.rng.randint(3, 10)):
            self.tap_at(x + self.rng.uniform(-6, 6), y + self.rng.uniform(-6, 6), FRAME)

    def drag(self, start, end, seconds, fingers):
        seconds = round(seconds, 3)
        self.game.request("drag", **{"from": [round(start[0], 2), round(start[1], 2)],
                                     "to": [round(end[0], 2), round(end[1], 2)], "seconds": seconds, "fingers": fingers})
        self.step(seconds + 2 * FRAME)

    def many_fingers(self):
        """Two to five fingers by touch phases: down at once or one after another, wandering, lifted or cancelled."""
        count = self.rng.randint(2, 5) if self.rng.random() < 0.8 else self.rng.randint(6, 11)
        ids = self.rng.sample(range(0, 1000), count)
        where = {}
        for finger in ids:
            where[finger] = self.point()
            self.touch("began", finger, where[finger])
            if self.rng.random() < 0.5:
                self.step(FRAME)
        for _ in range(self.rng.randint(1, 40)):
            for finger in ids:
                if finger in self.fingers and self.rng.random() < 0.8:
                    x, y = where[finger]
                    where[finger] = (x + self.rng.uniform(-25, 25), y + self.rng.uniform(-25, 25))
                    self.touch("moved", finger, where[finger])
            self.step(FRAME)
            if self.rng.random() < 0.1:
                finger = self.rng.choice(ids)
                if finger in self.fingers:
                    self.touch(self.rng.choice(["ended", "cancelled"]), finger, where[finger])
        self.lift_all()
        self.step(FRAME)

    def touch(self, phase, finger, at):
        reply = self.game.request("touch", phase=phase, id=finger, x=round(at[0], 2), y=round(at[1], 2))
        if phase == "began" and reply.get("ok"):
            self.fingers[finger] = at
        elif phase in ("ended", "cancelled"):
            self.fingers.pop(finger, None)

    def lift_all(self):
        for finger, at in list(self.fingers.items()):
            self.touch("ended", finger, at)
        self.fingers.clear()

    def background_and_back(self):
        self.lift_all()
        self.game.request("background")
        self.step(self.rng.choice([FRAME, 0.5, 2.0, 6.0]))
        if self.rng.random() < 0.3:
            self.tap_somewhere()   # refused: no touches reach a game in the background
        self.game.request("foreground")
        self.step(FRAME)

    # -- steering ------------------------------------------------------------------------------

    def steer_to(self, target, budget):
        """Touches toward `target` until the view shows it; False when the budget runs out."""
        until = min(self.end_time, self.game.time + budget)
        self.just_reached = set()
        while self.game.time < until:
            view = self.look()
            if target in view.surfaces() or target in self.just_reached:
                return True
            if view.moving or view.background:
                if view.background:
                    self.game.request("foreground")
                self.step(0.25)
                continue
            self.toward(target, view)
        if budget >= 30.0 and self.game.time < self.end_time:
            self.stuck.append("%s not reached in %.0f s from %s at %.1f s" % (target, budget, self.view.scene, self.game.time))
        return False

    def wait(self, seconds=0.5):
        self.step(seconds)

    def close_overlays(self, view, keep=()):
        """One touch that closes the top overlay; False when none is up."""
        if "rate prompt" not in keep and view.rate_prompt():
            button = self.pick_dialog_button(view)
            if button:
                self.tap_node(button, 0.5)
            else:
                self.tap_at(self.width / 2, self.height / 2, 0.5)
            return True
        if "mailing-list sign-up" not in keep and view.has(cls="PLSubscribe"):
            close = view.top(name="close")
            if close:
                self.tap_node(close, 0.6)
            else:
                self.tap_at(self.width / 2, 10, 0.6)
            return True
        if "parental gate" not in keep and view.gate_open():
            self.tap_at(self.width / 2, self.height / 2, 0.6)   # a plain tap cancels the gate
            return True
        if "more-games screen" not in keep and view.more_games():
            close = view.top(tag=3876)
            if close:
                self.tap_node(close, 1.2)
            else:
                self.wait(0.5)
            return True
        if "map introduction" not in keep and view.has(name="introContinue"):
            self.tap_node(view.top(name="introContinue"), 1.2)
            return True
        diagnosis = view.top(picture="Checklist/kw_btn_continue.png")
        if diagnosis and view.scene in LEVELS:
            self.tap_node(diagnosis, 0.8)
            return True
        return False

    def pick_dialog_button(self, view):
        buttons = [n for n in view.shown() if n.get("class") in TOUCHABLE and view.on_screen(n)]
        dialog = [n for n in view.nodes if n.get("class") in ("PLRateAppDialog", "AlertView")]
        if not dialog or not buttons:
            return None
        # The dialog's own buttons are drawn last (on top).
        return self.rng.choice(buttons[-3:])

    def home(self, view):
        """One touch toward leaving a level or the map: the cog, then home."""
        home = view.top(name="home")
        if home and home.get("enabled", True):
            self.tap_node(home, 1.0)
            return
        cog = view.top(name="cog")
        if cog:
            self.tap_node(cog, 0.8)
        else:
            self.wait(0.5)

    def toward(self, target, view):
        if DEBUG:
            print("%8.2f steer %s: %s %s" % (self.game.time, target, view.scene, sorted(view.surfaces())), file=sys.stderr)
        keep = (target,)
        scene = view.scene
        if target == "privacy page":
            keep = ("parental gate",)
        if target == "mailing-list sign-up":
            keep = ("more-games screen", "parental gate")
        if target in ("rate prompt",) and view.more_games():
            keep = ("more-games screen",)
        if target == "push offer":
            keep = ("more-games screen",)
        if self.close_overlays(view, keep):
            return
        if target in ("IntroScene", "slide-up ad", "parental gate", "privacy page"):
            return self.toward_title_thing(target, view)
        if target == "push offer":
            # Due on the next scene change: go from one scene to another.
            if view.more_games():
                return self.wait()
            return self.to_map(view) if view.scene == "IntroScene" else self.to_title(view)
        if target == "rate prompt":
            # The map asks on every fifth entry; the more-games screen's rate button at once.
            return self.rate_from_more_games(view)
        if target in ("ChooseScene", "settings menu", "map introduction"):
            if scene != "ChooseScene":
                return self.to_map(view)
            if target == "settings menu":
                return self.tap_node(view.top(name="cog"), 0.8) if view.top(name="cog") else self.wait()
            return self.wait()
        if target in LEVELS:
            return self.to_level(int(target[5:]), view)
        if target == "more-games screen":
            return self.open_more_games(view)
        if target == "mailing-list sign-up":
            return self.to_sign_up(view)
        self.wait()

    def to_map(self, view):
        scene = view.scene
        if scene == "IntroScene":
            play = view.top(name="play")
            return self.tap_node(play, 1.0) if play else self.wait()
        if scene == "Level8":
            cog = view.top(name="cog")
            return self.tap_node(cog, 1.0) if cog else self.wait()   # the finale's cog leads to the title
        if scene in LEVELS:
            return self.home(view)
        self.wait()

    def to_title(self, view):
        if view.scene == "IntroScene":
            return self.wait()
        if view.scene == "Level8":
            cog = view.top(name="cog")
            return self.tap_node(cog, 1.0) if cog else self.wait()
        self.home(view)

    def toward_title_thing(self, target, view):
        if view.scene != "IntroScene":
            return self.to_title(view)
        if target == "slide-up ad":
            # It rises on every visit after the first, a moment after the
            # title comes in: watch for it, then leave and come back.
            if self.game.time - self.title_since < 3.0:
                return self.wait(0.5)
            return self.to_map(view)
        if target in ("parental gate", "privacy page"):
            if view.gate_open():
                self.swipe_gate()
                self.check_privacy()
                return
            parents = view.top(name="forParents")
            return self.tap_node(parents, 0.8) if parents else self.wait()
        self.wait()

    def check_privacy(self):
        lines = self.game.request("trace").get("lines", [])
        if any("showURL" in line or "openURL" in line for line in lines):
            self.tally["privacy page"] = self.tally.get("privacy page", 0.0)
            self.reached.add("privacy page")
            self.just_reached.add("privacy page")

    def open_more_games(self, view):
        if view.more_games():
            return self.wait()
        if view.scene == "IntroScene":
            button = view.top(name=self.rng.choice(["more", "bear", "maker"]))
            return self.tap_node(button, 1.5) if button else self.wait()
        if view.scene == "ChooseScene":
            maker = view.top(name="maker")
            return self.tap_node(maker, 1.5) if maker else self.wait()
        self.to_map(view)

    def scroll_to(self, view, node):
        """One drag of the more-games list toward `node` (off screen)."""
        y = centre(node)[1]
        x = self.width / 2
        if DEBUG:
            print("%8.2f scroll toward %s at y %.1f" % (self.game.time, node.get("name") or node.get("picture"), y),
                  file=sys.stderr)
        # Moved by the distance to the middle, then held still before the
        # lift, so the list does not fling past it.
        delta = max(-250.0, min(250.0, self.height / 2 - y))
        start = self.height / 2 - delta / 2
        finger = 999
        self.touch("began", finger, (x, start))
        self.step(FRAME)
        for i in range(1, 13):
            self.touch("moved", finger, (x, start + delta * i / 12.0))
            self.step(FRAME)
        for _ in range(12):
            self.touch("moved", finger, (x, start + delta))
            self.step(FRAME)
        self.touch("ended", finger, (x, start + delta))
        self.step(1.0)

    def tap_in_list(self, view, node, settle):
        """A tap on a node of the more-games list once it is well on screen, else a scroll toward it."""
        if 100 < centre(node)[1] < self.height - 100:
            return self.tap_node(node, settle)
        self.scroll_to(view, node)

    def swipe_gate(self):
        """The parental gate's gesture: two fingers swiped down."""
        x = self.rng.uniform(80, self.width - 80)
        y = self.rng.uniform(300, self.height - 60)
        self.drag((x, y), (x, y - 140), 0.3, 2)
        self.step(0.6)

    def rate_from_more_games(self, view):
        if not view.more_games():
            return self.open_more_games(view)
        rate = [n for n in view.shown(picture_end="plcollect_rate.png")]
        if not rate:
            return self.wait()
        self.tap_in_list(view, rate[-1], 0.8)

    def to_sign_up(self, view):
        if view.gate_open():
            return self.swipe_gate()
        if not view.more_games():
            return self.open_more_games(view)
        button = [n for n in view.shown(name="mailingListButton")]
        if not button:
            return self.wait()
        node = button[-1]
        if (node.get("picture") or "").endswith("_complete.png"):
            # Signed up already (by a random tap earlier): the pop-up opens no more.
            self.reached.add("mailing-list sign-up")
            self.just_reached.add("mailing-list sign-up")
            return
        self.tap_in_list(view, node, 0.4)

    def to_level(self, level, view):
        scene = view.scene
        target = "Level%d" % level
        if scene == target:
            return
        if scene != "ChooseScene":
            return self.to_map(view) if scene != "IntroScene" else self.tap_node(view.top(name="play"), 1.0) \
                if view.top(name="play") else self.wait()
        preview = view.top(name="preview%d" % level)
        if preview:
            return self.tap_node(preview, 1.0)
        button = view.top(name="level%d" % level)
        if button:
            return self.tap_node(button, 0.8)
        self.wait()
