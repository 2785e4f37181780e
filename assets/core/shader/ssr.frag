// Screen-space reflections: one ray per pixel, the mirror direction turned by a GGX sample of attr1's
// roughness (the noise picks it), marched through the depth pyramid up to "uAAAParams"[1].w view units. The
// colour is what the ray hits, else the probe; alpha is the confidence, fading towards the screen edges and
// to nothing past roughness 0.8.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_attr0;
uniform sampler2D u_attr1;
uniform sampler2D u_noise;
uniform samplerCube u_probe;
uniform sampler2D u_hiz;
uniform vec4 u_depthTexInfos;
uniform vec4 uProjection;
uniform mat4 uMainProjection;
uniform mat4 uMainInvView;
uniform vec4 uAAAParams[3];

out vec4 o_color;

const int kSteps = 32;

vec3 view_position(vec2 uv, float z) { return vec3((uv * 2.0 - 1.0) * uProjection.xy * z, z); }

vec3 project(vec3 p) {
	vec4 clip = uMainProjection * vec4(p, 1.0);
	if (clip.w <= 1e-6)
		return vec3(0.0);
	return vec3(clip.xy / clip.w * 0.5 + 0.5, p.z);
}

bool hits(vec3 s) {
	vec2 coarse = textureLod(u_hiz, s.xy, min(2.0, u_depthTexInfos.w)).xy;
	if (s.z < coarse.x || s.z > coarse.y)
		return false;
	vec2 range = textureLod(u_hiz, s.xy, 0.0).xy;
	return s.z >= range.x && s.z <= range.y;
}

vec3 trace(vec3 origin, vec3 direction, float distance) {
	for (int i = 1; i <= kSteps; ++i) {
		vec3 s = project(origin + direction * (distance * float(i) / float(kSteps)));
		if (s.z <= 0.0 || any(lessThan(s.xy, vec2(0.0))) || any(greaterThan(s.xy, vec2(1.0))))
			return vec3(0.0);
		if (hits(s))
			return vec3(s.xy, 1.0);
	}
	return vec3(0.0);
}

void main() {
	vec2 size = u_depthTexInfos.xy / exp2(u_depthTexInfos.z);
	vec2 uv = gl_FragCoord.xy / size;
	vec4 attr = texture(u_attr0, uv);
	if (attr.w <= 0.0 || dot(attr.xyz, attr.xyz) < 1e-6) {
		o_color = vec4(0.0);
		return;
	}
	float roughness = clamp(texture(u_attr1, uv).z, 0.0, 1.0);
	vec3 normal = normalize(attr.xyz);
	vec3 position = view_position(uv, attr.w);
	vec3 eye = normalize(position);

	// A GGX half vector around the normal.
	vec4 noise = texelFetch(u_noise, ivec2(gl_FragCoord.xy) % textureSize(u_noise, 0), 0);
	float a = roughness * roughness;
	float cos_theta = sqrt((1.0 - noise.r) / (1.0 + (a * a - 1.0) * noise.r));
	float sin_theta = sqrt(max(0.0, 1.0 - cos_theta * cos_theta));
	float phi = 6.2831853 * noise.g;
	vec3 helper = abs(normal.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
	vec3 tangent = normalize(cross(helper, normal));
	vec3 bitangent = cross(normal, tangent);
	vec3 half_vector = tangent * (sin_theta * cos(phi)) + bitangent * (sin_theta * sin(phi)) + normal * cos_theta;
	vec3 direction = reflect(eye, half_vector);
	if (dot(direction, normal) <= 0.0)
		direction = reflect(eye, normal);

	vec3 origin = position + normal * 0.01 * attr.w;
	vec3 hit = trace(origin, direction, max(uAAAParams[1].w, 1e-3));
	float rough_fade = 1.0 - smoothstep(0.6, 0.8, roughness);
	if (hit.z > 0.0) {
		vec2 edge = min(hit.xy, 1.0 - hit.xy);
		float edge_fade = clamp(min(edge.x, edge.y) / 0.1, 0.0, 1.0);
		o_color = vec4(max(texture(u_color, hit.xy).rgb, vec3(0.0)), edge_fade * rough_fade);
	} else {
		vec3 world = (uMainInvView * vec4(direction, 0.0)).xyz;
		o_color = vec4(max(texture(u_probe, world).rgb, vec3(0.0)), 0.0);
	}
}
